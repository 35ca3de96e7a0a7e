// The edge's media goes silent (the emulator's answerer stopped): a short
// blackout passes unnoticed, a long one is reported before the picture returns.
#include "OwnProcesses.h"

#include <algorithm>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "VelkAnswerer.h"
#include "VelkEmulator.h"

namespace velksdk {
namespace {

using Clock = std::chrono::steady_clock;

// The answerer of this test's emulator (the newest), or -1.
pid_t AnswererPid() {
  // The largest process id is taken for the newest. The empty case has to be answered first,
  // because max_element would return end() there and it must not be dereferenced.
  const auto found = orvo::test::ownProcessesWith({"orvo_emulator.velk_answerer"});
  return found.empty() ? -1 : *std::max_element(found.begin(), found.end());
}

int MsSince(Clock::time_point from) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count());
}

// The connection's timings: not receiving after 15 s, failed after 30 s.
constexpr int kReceivingTimeoutMs = 15000;
constexpr int kMarginMs = 5000;

// ms is the length of the silence counted from SIGSTOP. noticed has to agree with it: true only
// above kReceivingTimeoutMs, as for 20000 and not for 10000.
struct Blackout {
  const char* name;
  int ms;
  bool noticed;
};
void PrintTo(const Blackout& b, std::ostream* os) { *os << b.name; }

class VelkDeadPathTest : public ::testing::TestWithParam<Blackout> {
 protected:
  // The last argument 0 keeps an address already set in the environment.
  static void SetUpTestSuite() { setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0); }
  void SetUp() override { ASSERT_TRUE(test::VelkEmulator::Shared().Ready()) << test::VelkEmulator::Shared().Problem(); }
  void TearDown() override {
    // A failed ASSERT leaves the test body early, so the answerer could stay stopped for later
    // tests; SIGCONT does nothing to a running process. The guard matters because kill with -1
    // would signal every process it may.
    if (answerer_ > 0) kill(answerer_, SIGCONT);
  }
  pid_t answerer_ = -1;
};

TEST_P(VelkDeadPathTest, BlackoutIsNoticedOnlyPastTheReceivingTimeoutAndThePictureReturns) {
  const Blackout& blackout = GetParam();
  test::Attempt attempt(std::string("dead-") + blackout.name, PeerConnectionConfig{});
  auto frames = std::make_shared<test::CountingFrameObserver>();
  attempt.client->Initialize();
  attempt.client->SetVideoObserver(frames);
  std::string error;
  ASSERT_TRUE(attempt.Connect({"pad-dead"}, &error)) << error;
  ASSERT_TRUE(frames->WaitFrames("pad-dead", 10)) << "no picture before the blackout";
  answerer_ = AnswererPid();
  ASSERT_GT(answerer_, 0) << "the emulator's answerer is not to be found";

  ASSERT_EQ(kill(answerer_, SIGSTOP), 0);
  const auto stopped = Clock::now();
  if (blackout.noticed) {
    ASSERT_TRUE(attempt.observer->WaitFor("ice disconnected", kReceivingTimeoutMs + kMarginMs))
        << "the edge was silent for " << MsSince(stopped) << " ms and the connection still reads connected";
    // The silence is counted from the last packet received, which can be slightly older than the
    // SIGSTOP, so 14800 ms is accepted.
    EXPECT_GE(MsSince(stopped), kReceivingTimeoutMs - 200) << "disconnected before the receiving timeout";
    EXPECT_TRUE(attempt.observer->WaitFor("peer disconnected", kMarginMs));
  }
  while (MsSince(stopped) < blackout.ms) std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the blackout
  ASSERT_EQ(kill(answerer_, SIGCONT), 0);
  // Taken after the resume, so the ten frames demanded next are counted from here and not from
  // before the blackout.
  const int before = frames->Frames("pad-dead");
  EXPECT_TRUE(frames->WaitFrames("pad-dead", before + 10, 5000))
      << "only " << frames->Frames("pad-dead") - before << " frames in the 5 s after the edge came back";
  if (blackout.noticed) {
    const auto resumed = Clock::now();
    // The first "peer connected" came from the initial connection, so the recovery is the second.
    while (attempt.observer->Count("peer connected") < 2 && MsSince(resumed) < kMarginMs)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(attempt.observer->Count("peer connected"), 2)
        << "the edge is back for " << MsSince(resumed) << " ms, and the connection is not connected again";
  } else {
    EXPECT_EQ(attempt.observer->Count("ice disconnected"), 0)
        << "a blackout shorter than the receiving timeout was reported";
  }
  // Even the 20 s blackout ends before the 30 s at which the connection would fail.
  EXPECT_EQ(attempt.observer->Count("ice failed"), 0);
  EXPECT_EQ(attempt.observer->Count("peer failed"), 0);
}

INSTANTIATE_TEST_SUITE_P(Edge, VelkDeadPathTest,
                         ::testing::Values(Blackout{"TenSeconds", 10000, false}, Blackout{"TwentySeconds", 20000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velksdk
