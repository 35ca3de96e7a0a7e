// The cloud side goes silent (the emulator's answerer stopped) for longer than
// the connection's receiving timeout and than one access request's wait: the
// session keeps trying and shows the picture again once the side is back.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "OwnProcesses.h"
#include "SessionHarness.h"
#include "support/JsonText.h"

namespace velksdk::test {
namespace {

using Clock = std::chrono::steady_clock;

int MsSince(Clock::time_point from) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count());
}

// The answerer of this test's emulator (the newest), or -1.
pid_t AnswererPid() {
  const auto found = orvo::test::ownProcessesWith({"orvo_emulator.velk_answerer"});
  return found.empty() ? -1 : *std::max_element(found.begin(), found.end());
}

class FrameCounter : public VideoFrameObserver {
 public:
  void OnFrame(const rtc::VideoFrame&, std::string, int) override {
    waiter_.update([&] {
      const auto now = Clock::now();
      if (frames_ > 0) longest_ = std::max(longest_, now - last_);
      last_ = now;
      ++frames_;
    });
  }
  // The longest time the picture stood still, in seconds.
  double LongestGapSeconds() {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return std::chrono::duration<double>(longest_).count();
  }
  int Frames() {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return frames_;
  }
  bool WaitFrames(int count, int ms) {
    return waiter_.waitFor([&] { return frames_ >= count; }, ms);
  }

 private:
  rtc::test::Waiter waiter_;
  int frames_ = 0;
  Clock::time_point last_;
  Clock::duration longest_{};
};

// The connection reads disconnected after 15 s of silence; one access request
// waits up to 15 s.
constexpr int kReceivingTimeoutMs = 15000;
constexpr int kOutageMs = 35000;
constexpr int kMarginMs = 10000;

class SessionOutageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
    ASSERT_TRUE(VelkEmulator::Shared().Ready()) << VelkEmulator::Shared().Problem();
  }
  void TearDown() override {
    if (answerer_ > 0) kill(answerer_, SIGCONT);
  }
  pid_t answerer_ = -1;
};

TEST_F(SessionOutageTest, ACloudSideSilentPastTheFirstAttemptIsShownAgainByALaterOne) {
  CoreHarness harness;
  auto frames = std::make_shared<FrameCounter>();
  harness.On([&](SessionCore& core) { core.SetRemoteVideoFrameObserver(frames); });
  harness.Access(SINGLE, {"outage-1"});
  ASSERT_TRUE(harness.observer->WaitCount(Session::STATE_CONNECTED, 1, 30000));
  ASSERT_TRUE(frames->WaitFrames(10, 30000)) << "no picture before the outage";
  answerer_ = AnswererPid();
  ASSERT_GT(answerer_, 0) << "the emulator's answerer is not to be found";

  ASSERT_EQ(kill(answerer_, SIGSTOP), 0);
  const auto stopped = Clock::now();
  ASSERT_TRUE(harness.observer->WaitCount(Session::RECONNECTING, 1, kReceivingTimeoutMs + kMarginMs))
      << "the cloud side was silent for " << MsSince(stopped) << " ms and no reconnection started";
  while (MsSince(stopped) < kOutageMs && harness.observer->Count(Session::STATE_CLOSED) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(harness.observer->Count(Session::STATE_CLOSED), 0)
      << "the session closed during the outage, after " << harness.observer->Count(Session::RECONNECTING)
      << " attempts: " << harness.observer->LastData(Session::STATE_CLOSED);
  ASSERT_EQ(kill(answerer_, SIGCONT), 0);
  const auto resumed = Clock::now();
  const int before = frames->Frames();

  EXPECT_TRUE(harness.observer->WaitCount(Session::STATE_CONNECTED, 2, 2 * kReceivingTimeoutMs))
      << "the cloud side is back for " << MsSince(resumed) << " ms and the session is not connected again";
  EXPECT_TRUE(frames->WaitFrames(before + 10, 2 * kReceivingTimeoutMs))
      << "only " << frames->Frames() - before << " frames since the cloud side came back";
  EXPECT_LE(harness.observer->Count(Session::RECONNECTING), 3);

  // The freeze across the reconnection is in the session's figures: the
  // statistics tick every second, so they place its ends within a second or two.
  const double gap = frames->LongestGapSeconds();
  const int stats = harness.observer->Count(Session::CLIENT_STATS);
  ASSERT_TRUE(harness.observer->WaitCount(Session::CLIENT_STATS, stats + 3, 2 * kReceivingTimeoutMs));
  const Json::Value last = ParseJson(harness.observer->LastData(Session::CLIENT_STATS));
  const double frozen = last["total_freezes_duration"].asDouble();
  EXPECT_GE(last["freeze_count"].asUInt64(), 1u) << "no freeze counted where the picture stood still " << gap << " s";
  EXPECT_GE(frozen, gap - 1.5) << "the statistics hold " << frozen << " s of freezes where the picture stood still "
                               << gap << " s";
  EXPECT_LE(frozen, gap + 3) << "the statistics hold " << frozen << " s of freezes where the picture stood still "
                             << gap << " s";
  EXPECT_EQ(harness.observer->Count(Session::STATE_CLOSED), 0)
      << harness.observer->LastData(Session::STATE_CLOSED);
}

}  // namespace
}  // namespace velksdk::test
