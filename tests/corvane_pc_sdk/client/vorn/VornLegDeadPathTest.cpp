// A leg whose edge goes silent (the emulator's edge media process stopped):
// for eleven seconds the leg notices and plays again once the edge is back;
// for twenty, past the rebuild, the session's figures hold the whole freeze.
#include "OwnProcesses.h"
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>

#include "../../bytertc/LogRing.h"
#include "VornLegRig.h"

namespace corvane::test {
namespace {

using namespace std::chrono;

// The edge media processes of this test's emulator.
std::vector<pid_t> edgeMedia() { return orvo::test::ownProcessesWith({"orvo_emulator.vorn_edge_media"}); }

// The program's side of the picture: the longest time it stood still.
class GapSink : public CountingSink {
 public:
  void onFrame(std::shared_ptr<VideoFrame>& frame) override {
    const auto now = steady_clock::now();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (last_ != steady_clock::time_point() && now - last_ > longest_)
        longest_ = duration_cast<milliseconds>(now - last_);
      last_ = now;
    }
    CountingSink::onFrame(frame);
  }
  milliseconds longestGap() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return longest_;
  }

 private:
  mutable std::mutex mutex_;
  steady_clock::time_point last_;
  milliseconds longest_{0};
};

class VornLegDeadPathTest : public VornLegTest {
 protected:
  void TearDown() override {
    for (pid_t pid : stopped_) kill(pid, SIGCONT);
    VornLegTest::TearDown();
  }
  // Stops the edge for `length`, calling `tick` with the time stopped so far
  // meanwhile; a fatal failure when there is none to stop.
  void blackout(seconds length, const std::function<void(milliseconds)>& tick) {
    stopped_ = edgeMedia();
    ASSERT_FALSE(stopped_.empty()) << "the emulator's edge media process is not to be found";
    for (pid_t pid : stopped_) ASSERT_EQ(kill(pid, SIGSTOP), 0);
    const auto stopped = steady_clock::now();
    while (steady_clock::now() - stopped < length) {
      std::this_thread::sleep_for(milliseconds(50));
      tick(duration_cast<milliseconds>(steady_clock::now() - stopped));
    }
    for (pid_t pid : stopped_) ASSERT_EQ(kill(pid, SIGCONT), 0);
    stopped_.clear();
  }
  std::vector<pid_t> stopped_;
  // Outlives the leg, which the base's TearDown stops.
  GapSink gapSink_;
};

TEST_F(VornLegDeadPathTest, ElevenSilentSecondsAreNoticedAndThePictureReturns) {
  bytertc_test::LogRing log;
  leg_ = makeLeg();
  startLeg(leg_);
  // A loaded machine can time out rounds before one plays: the bound only ends a broken leg.
  ASSERT_TRUE(sink_.waitFrames(10, seconds(60))) << "no picture before the blackout: " << sink_.frames << " frames";
  stopped_ = edgeMedia();
  ASSERT_FALSE(stopped_.empty()) << "the emulator's edge media process is not to be found";
  const size_t roundsBefore = vornRequests("POST").size();
  for (pid_t pid : stopped_) ASSERT_EQ(kill(pid, SIGSTOP), 0);
  const auto stopped = steady_clock::now();
  // The blackout: past the 8 s after which the path counts as lost.
  while (steady_clock::now() - stopped < seconds(11)) std::this_thread::sleep_for(milliseconds(50));
  for (pid_t pid : stopped_) ASSERT_EQ(kill(pid, SIGCONT), 0);
  const auto resumed = steady_clock::now();
  const int before = sink_.frames;
  // Back on the same connection, or on the one the leg rebuilt meanwhile.
  EXPECT_TRUE(sink_.waitFrames(before + 10, seconds(5)))
      << "only " << sink_.frames - before << " frames in the 5 s after the edge came back; the leg made "
      << vornRequests("POST").size() - roundsBefore << " new rounds";
  EXPECT_FALSE(log.containing("VORN pc disconnected pad=EMU0004").empty())
      << "the leg did not notice eleven silent seconds";
  // The window hears that the picture stopped and that it is back, each once.
  auto states = [&] {
    std::string text;
    for (const auto& e : observer_.calls())
      if (e == "onConnected" || e == "onDisconnected" || e == "onClose") text += (text.empty() ? "" : " ") + e;
    return text;
  };
  EXPECT_TRUE(waitUntil([&] { return states() == "onConnected onDisconnected onConnected"; }, seconds(5)))
      << "the observer heard: " << states();
  std::cout << "picture back " << duration_cast<milliseconds>(steady_clock::now() - resumed).count()
            << " ms after the edge, " << vornRequests("POST").size() - roundsBefore << " new rounds\n";
}

TEST_F(VornLegDeadPathTest, TwentySilentSecondsPastTheRebuildAreOneFreezeOfTheWholeSession) {
  bytertc_test::LogRing log;
  GapSink& sink = gapSink_;
  leg_ = makeLeg();
  leg_->setVideoSink(&sink);
  startLeg(leg_);
  // A loaded machine can time out rounds before one plays: the bound only ends a broken leg.
  ASSERT_TRUE(sink.waitFrames(30, seconds(60))) << "no picture before the blackout: " << sink.frames << " frames";
  const size_t roundsBefore = vornRequests("POST").size();
  // Past the 8 s after which the path counts as lost and the grace after it: the leg rebuilds meanwhile.
  // When the leg noticed the silence and when it began its rebuild: the first such lines of its log
  // after the edge stopped (a loaded machine can time out rounds before).
  auto lines = [&](std::initializer_list<const char*> parts) {
    size_t count = 0;
    for (const char* part : parts) count += log.containing(part).size();
    return count;
  };
  const std::initializer_list<const char*> kNotice = {"VORN pc disconnected pad=EMU0004", "VORN fault pad=EMU0004"};
  const std::initializer_list<const char*> kRebuild = {"VornRtcClient::reconnect pad=EMU0004"};
  const size_t noticesBefore = lines(kNotice), rebuildsBefore = lines(kRebuild);
  std::optional<milliseconds> noticed, rebuilt;
  // Pictures after the first second of the blackout come from an edge that was not stopped.
  std::optional<int> framesAtOneSecond;
  blackout(seconds(20), [&](milliseconds stopped) {
    if (!framesAtOneSecond && stopped >= seconds(1)) framesAtOneSecond = sink.frames.load();
    if (!noticed && lines(kNotice) > noticesBefore) noticed = stopped;
    if (!rebuilt && lines(kRebuild) > rebuildsBefore) rebuilt = stopped;
  });
  if (HasFatalFailure()) return;
  const int framesInBlackout = sink.frames - framesAtOneSecond.value_or(sink.frames);
  ASSERT_TRUE(noticed) << "the leg logged nothing of twenty silent seconds; it showed " << framesInBlackout
                       << " pictures in them after the first";
  std::cout << "noticed " << noticed->count() << " ms, rebuilt "
            << (rebuilt ? std::to_string(rebuilt->count()) + " ms" : std::string("never")) << " into the blackout\n";
  const int before = sink.frames;
  ASSERT_TRUE(sink.waitFrames(before + 30, seconds(60)))
      << "only " << sink.frames - before << " frames after the edge came back";
  ASSERT_GT(vornRequests("POST").size(), roundsBefore) << "the leg did not rebuild in twenty silent seconds";
  const milliseconds still = sink.longestGap();
  const auto figures = leg_->sessionFigures();
  std::cout << "the picture stood still " << still.count() << " ms; the session holds " << figures.freezeCount
            << " freezes, " << figures.freezeSeconds << " s\n";
  EXPECT_GE(figures.freezeCount, 1u);
  // The leg stamps a picture just after the program's sink has it: the two gaps differ by a delivery at most.
  EXPECT_GE(figures.freezeSeconds * 1000 + 100, static_cast<double>(still.count()))
      << "the picture stood still " << still.count() << " ms across the rebuild, the session holds "
      << figures.freezeSeconds << " s of freezes";
}

}  // namespace
}  // namespace corvane::test
