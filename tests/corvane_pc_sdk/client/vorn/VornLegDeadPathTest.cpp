// A leg whose edge goes silent for eleven seconds (the emulator's edge media
// process stopped): the leg notices and plays again once the edge is back.
#include "OwnProcesses.h"
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "../../bytertc/LogRing.h"
#include "VornLegRig.h"

namespace corvane::test {
namespace {

using namespace std::chrono;

// The edge media processes of this test's emulator.
std::vector<pid_t> edgeMedia() { return orvo::test::ownProcessesWith({"orvo_emulator.vorn_edge_media"}); }

class VornLegDeadPathTest : public VornLegTest {
 protected:
  void TearDown() override {
    for (pid_t pid : stopped_) kill(pid, SIGCONT);
    VornLegTest::TearDown();
  }
  std::vector<pid_t> stopped_;
};

TEST_F(VornLegDeadPathTest, ElevenSilentSecondsAreNoticedAndThePictureReturns) {
  bytertc_test::LogRing log;
  leg_ = makeLeg();
  startLeg(leg_);
  ASSERT_TRUE(sink_.waitFrames(10, seconds(20))) << "no picture before the blackout";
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

}  // namespace
}  // namespace corvane::test
