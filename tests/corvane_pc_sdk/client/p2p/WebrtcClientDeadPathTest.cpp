// The phone's media goes silent (its phone-media process stopped): the client
// tells its observer the path is lost, and that it is back, or that it failed.
#include "OwnProcesses.h"

#include <algorithm>
#include "client/p2p/WebrtcClient.h"
#include "core/media/WebrtcEngine.h"
#include "rtc/TaskThread.h"
#include "support/CountingSink.h"
#include "support/Emulator.h"
#include "support/RecordingObserver.h"
#include "SoundServer.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace corvane {
namespace {

using namespace std::chrono;

// The phone-media process of the pad's one session, or -1: the oldest, as the emulator starts the
// phone's spare on standby beside it.
pid_t phoneMediaOf(const std::string& pad) {
  // An empty result becomes -1, which the test must rule out before it sends a signal: kill() with
  // -1 addresses every process the user may signal.
  const auto found = orvo::test::ownProcessesWith({"phone-media", orvo::test::padCodeArgument(pad)});
  return found.empty() ? -1 : *std::min_element(found.begin(), found.end());
}

int msSince(steady_clock::time_point from) {
  return static_cast<int>(duration_cast<milliseconds>(steady_clock::now() - from).count());
}

// The client's own timings: lost after 8 s of silence, failed after 15 s.
constexpr int kLostMs = 8000;
constexpr int kFailedMs = 15000;
// Slack added to each upper limit, so the loss is awaited for 8000 + 5000 = 13000 ms.
constexpr int kMarginMs = 5000;

// The length of the silence decides which branch the test takes: 10000 ms lies between the loss at
// 8000 and the failure at 15000, so that path must recover, while 0 lets the failure come.
struct Blackout {
  const char* name;
  int ms;  // 0: the phone never comes back
};
// GoogleTest finds this by its name and argument types and prints the case's name instead of the
// raw bytes of the struct.
void PrintTo(const Blackout& b, std::ostream* os) { *os << b.name; }

class WebrtcClientDeadPathTest : public ::testing::TestWithParam<Blackout> {
 protected:
  // One sound server serves all the parameter runs and is deleted after the last.
  static void SetUpTestSuite() { sound = new rtc::test::SoundServer(); }
  static void TearDownTestSuite() {
    delete sound;
    sound = nullptr;
  }
  void SetUp() override {
    if (!sound->ok()) GTEST_SKIP() << "no sound server of the test's own: " << sound->log();
  }
  void TearDown() override {
    // A failed assertion leaves the test body early, and the case that never comes back does not
    // resume the process at all, so it is resumed here. The check keeps the initial -1 away from
    // kill().
    if (phone > 0) kill(phone, SIGCONT);
  }
  template <class F>
  auto call(F&& f) {
    return WebrtcEngine::getInstance()->signaling_thread()->blockingCall(std::forward<F>(f));
  }

  static inline rtc::test::SoundServer* sound = nullptr;
  pid_t phone = -1;
};

TEST_P(WebrtcClientDeadPathTest, LostPathIsReportedAndRecovers) {
  const Blackout& blackout = GetParam();
  test::Emulator emulator({"P2PDEAD1"});
  ASSERT_TRUE(emulator.ok());
  test::RecordingObserver observer;
  test::CountingSink sink;
  const auto token = emulator.applyToken("P2PDEAD1");
  ASSERT_TRUE(token.ok);
  PhoneConfig config;
  config.padCode = "P2PDEAD1";
  // Observer and sink are set in the same call before start(), so no early event or frame can miss
  // them.
  std::shared_ptr<WebrtcClient> client = *call([&] {
    auto made = WebrtcClient::create(config);
    made->setSessionObserver(&observer);
    made->setVideoSink(&sink);
    made->start(token.appId, token.roomCode, token.roomToken, "user", token.signalServer, token.stuns, token.turns);
    return made;
  });
  ASSERT_TRUE(sink.waitFrames(10)) << "no picture from the phone";
  phone = phoneMediaOf("P2PDEAD1");
  ASSERT_GT(phone, 0) << "the phone's phone-media process is not to be found";

  // SIGSTOP freezes the process without ending it, so its sockets stay open and the client has
  // only the silence to go by.
  ASSERT_EQ(kill(phone, SIGSTOP), 0);
  const auto stopped = steady_clock::now();
  ASSERT_TRUE(observer.waitFor("onDisconnected", milliseconds(kLostMs + kMarginMs)))
      << "the phone was silent for " << msSince(stopped) << " ms and the client said nothing";
  // The lower limit catches a report that comes too early. It allows 200 ms, so 7800 ms still
  // passes.
  EXPECT_GE(msSince(stopped), kLostMs - 200);
  if (blackout.ms > 0) {
    while (msSince(stopped) < blackout.ms) std::this_thread::sleep_for(milliseconds(50));  // the blackout itself
    ASSERT_EQ(kill(phone, SIGCONT), 0);
    const auto resumed = steady_clock::now();
    // The target is a total, so the frames from before the blackout are added: with 40 counted,
    // the wait is for 50.
    const int before = sink.frames;
    EXPECT_TRUE(sink.waitFrames(before + 10, seconds(5)))
        << "only " << sink.frames - before << " frames in the 5 s after the phone came back";
    EXPECT_TRUE(observer.waitFor("onConnected", milliseconds(kMarginMs)))
        << "the path is back for " << msSince(resumed) << " ms, and the client did not say so";
    EXPECT_EQ(observer.count("onClose"), 0u) << "a path back before it failed was reported failed";
  } else {
    EXPECT_TRUE(observer.waitFor("onClose", milliseconds(kFailedMs + kMarginMs)))
        << "the phone was silent for " << msSince(stopped) << " ms and the client did not give up";
    // Measured from the SIGSTOP and not from the loss report, so at least 14800 ms of silence must
    // have passed.
    EXPECT_GE(msSince(stopped), kFailedMs - 200);
  }
  // Observer and sink are locals of this test, so the client is stopped and lets go of both before
  // they are destroyed.
  call([&] {
    client->stop();
    client->setSessionObserver(nullptr);
    client->setVideoSink(nullptr);
    client.reset();
  });
}

INSTANTIATE_TEST_SUITE_P(Phone, WebrtcClientDeadPathTest,
                         ::testing::Values(Blackout{"BackAfterTenSeconds", 10000}, Blackout{"GoneForGood", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
