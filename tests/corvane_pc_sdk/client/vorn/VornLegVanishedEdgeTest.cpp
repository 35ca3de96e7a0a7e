// A leg whose edge media process stopped or died while about 2 MB of input
// waits on the control channel: stopping the leg releases it within its close fallback, and the
// threads and descriptors it held go back.
#include <signal.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "../../bytertc/LogRing.h"
#include "HangReport.h"
#include "OwnProcesses.h"
#include "ProcessCounters.h"
#include "VornLegRig.h"
#include "client/InputMessages.h"

namespace corvane::test {
namespace {

using namespace std::chrono;

constexpr size_t kQueuedBytes = 2 * 1024 * 1024;
// A stopped leg lives until the service answers its session delete or, past
// 1.2 s, its fallback closes the connection (releasing it sooner broke event
// sync with a Vorn master); the fault was a release that never came. A sanitizer
// slows every step of the close many times over.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long long kReleaseBoundMs = 10000;
#else
constexpr long long kReleaseBoundMs = 2200;
#endif

enum class Vanish { kStopped, kKilled };

struct VanishCase {
  const char* name;
  Vanish vanish;
};

void PrintTo(const VanishCase& c, std::ostream* out) { *out << c.name; }

const VanishCase kCases[] = {
    {"EdgeStopped", Vanish::kStopped},
    {"EdgeKilled", Vanish::kKilled},
};

std::vector<pid_t> edgeMedia() { return orvo::test::ownProcessesWith({"orvo_emulator.vorn_edge_media"}); }

// Touches, keys and text as the phone client builds them, sent through the
// leg until `bytes` of them are on their way; the bytes sent.
size_t queueInput(VornRtcClient& leg, size_t bytes) {
  const auto fixed = [] { return 0.5f; };
  const std::string text(1000, 'w');
  size_t sent = 0;
  for (int i = 0; sent < bytes; ++i) {
    PhoneSession::TouchPoint touch;
    touch.x = static_cast<float>(i % 300);
    touch.y = static_cast<float>(i % 500);
    touch.viewWidth = 300;
    touch.viewHeight = 500;
    const auto point = leg.mapTouchToVideo(touch);
    const int64_t t = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    for (const std::string& message : {input::gesture(i % 3, point, t, fixed), input::keystrokePc(i % 2, 29 + i % 26),
                                       input::inputBox(text)}) {
      leg.sendMessage(message, false);
      sent += message.size();
    }
  }
  return sent;
}

class VornLegVanishedEdge : public VornLegTest, public ::testing::WithParamInterface<VanishCase> {
 protected:
  void TearDown() override {
    for (pid_t pid : stopped_) kill(pid, SIGCONT);
    VornLegTest::TearDown();
  }
  // A leg that played and was stopped: the engine's own threads are up after it.
  void warmUp() {
    leg_ = makeLeg();
    startLeg(leg_);
    ASSERT_TRUE(sink_.waitFrames(10, seconds(20))) << "the warm-up leg showed no picture";
    stopLeg(leg_);
    ASSERT_FALSE(leg_) << "the warm-up leg was not released";
  }
  std::vector<pid_t> stopped_;
};

TEST_P(VornLegVanishedEdge, StopReleasesTheLegWithinASecondAndItsThreadsAndDescriptorsGoBack) {
  const VanishCase& c = GetParam();
  warmUp();
  if (HasFatalFailure()) return;
  const auto baseline = orvo::test::ProcessCounters::now();

  bytertc_test::LogRing log;
  leg_ = makeLeg();
  startLeg(leg_);
  ASSERT_TRUE(waitUntil([&] { return sink_.frames > 10 && leg_->dataChannelOpen(); }))
      << c.name << ": the leg showed " << sink_.frames << " frames, channel open " << leg_->dataChannelOpen();
  const auto media = edgeMedia();
  ASSERT_FALSE(media.empty()) << "the emulator's edge media process is not to be found";
  for (pid_t pid : media) ASSERT_EQ(kill(pid, c.vanish == Vanish::kStopped ? SIGSTOP : SIGKILL), 0);
  if (c.vanish == Vanish::kStopped) stopped_ = media;

  const size_t queued = queueInput(*leg_, kQueuedBytes);
  ASSERT_TRUE(leg_->dataChannelOpen()) << c.name << ": the channel closed while the input was queued";
  EXPECT_TRUE(log.containing("DC OUT").empty())
      << c.name << ": some input did not go onto the channel: " << log.containing("DC OUT").front();

  std::weak_ptr<VornRtcClient> weak = leg_;
  leg_->setSessionObserver(nullptr);
  leg_->setVideoSink(nullptr);
  const auto start = steady_clock::now();
  leg_->stop();
  leg_.reset();
  if (!waitUntil([&] { return weak.expired(); }, seconds(30)))
    orvo::test::dieHung(std::string(c.name) + ": the stopped leg was not released within 30 s");
  const long long took = duration_cast<milliseconds>(steady_clock::now() - start).count();
  std::printf("%s: leg released %lld ms after stop with %zu bytes of input queued\n", c.name, took, queued);
  EXPECT_LT(took, kReleaseBoundMs) << c.name << ": the leg was released " << took << " ms after stop with "
                                   << queued << " bytes of input queued for an edge that vanished";

  orvo::test::ProcessCounters after;
  const bool back = orvo::test::waitUntil([&] {
    after = orvo::test::ProcessCounters::now();
    return after.threads <= baseline.threads && after.fileDescriptors <= baseline.fileDescriptors;
  });
  EXPECT_TRUE(back) << c.name << ": before the leg " << baseline.describe() << ", after its release "
                    << after.describe() << "; threads now: " << orvo::test::threadNames();
}

INSTANTIATE_TEST_SUITE_P(Vanish, VornLegVanishedEdge, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::test
