/*
 * Runs the engine's two recording gates, legacy and Vorn, against a PulseAudio server that the
 * test starts itself. The microphone counts as open when pactl lists a source output, so the tests
 * compare that number with the holds taken and released. The usual order is to acquire a hold,
 * select the device and start recording; the last release closes the microphone. One test also
 * sends the sound to a second peer and counts packets.
 */
#include "core/media/WebrtcEngine.h"

#include <gtest/gtest.h>

#include "SoundServer.h"
#include "TestPeer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

using namespace corvane;
using rtc::test::TestPeer;
namespace fs = std::filesystem;

namespace {

// Returns what the command prints to standard output. The result is empty both when it prints
// nothing and when it cannot be started.
std::string run(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
  }
  return output;
}

// A sound server of the test's own with one null source (the microphone) and
// one null sink (where the receiving peer plays), reached only by this process.
class MicrophoneGateTest : public ::testing::Test {
 protected:
  // One server serves the whole suite, and it is up before SetUp() first asks for the engine.
  static void SetUpTestSuite() { sound = new rtc::test::SoundServer(); }
  static void TearDownTestSuite() {
    delete sound;
    sound = nullptr;
  }
  void SetUp() override {
    // Skipping returns from SetUp() and the test body does not run, so the null engine is never
    // used.
    if (!sound->ok()) GTEST_SKIP() << "pulseaudio could not start a server of the test's own: " << sound->log();
    engine = WebrtcEngine::getInstance();
  }

  // The short listing has one line for each source output, so the number of newlines is the number
  // of open recordings.
  static int sourceOutputs() {
    std::string list = run("pactl list short source-outputs 2>/dev/null");
    int lines = 0;
    for (char c : list) lines += c == '\n';
    return lines;
  }
  // Polls for about 2.5 seconds (50 rounds of 50 ms), since the server opens and closes streams a
  // little after the call. It returns at the first match, so a true result for 0 shows only that
  // the count was 0 at that moment.
  static bool waitOutputs(int count) {
    for (int i = 0; i < 50; ++i) {
      if (sourceOutputs() == count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  static inline rtc::test::SoundServer* sound = nullptr;
  WebrtcEngine* engine = nullptr;
};

TEST_F(MicrophoneGateTest, LegacyGateOpensTheSourceOnlyWhileHeld) {
  auto inputs = engine->GetAudioDeviceList();
  bool listed = false;
  for (const auto& input : inputs) listed = listed || input.id == "crvnull";
  ASSERT_TRUE(listed) << "the null source is a microphone";
  auto gate = engine->legacyRecordingGate;
  ASSERT_TRUE(gate);

  // No hold, no recording.
  ASSERT_TRUE(engine->selectRecordingDevice("crvnull", false));
  // Selecting a device works without a hold; opening it is what the gate refuses.
  EXPECT_NE(gate->InitRecording(), 0);
  EXPECT_NE(gate->StartRecording(), 0);
  EXPECT_TRUE(waitOutputs(0));

  engine->acquireLegacyRecording();
  ASSERT_TRUE(engine->selectRecordingDevice("crvnull", false));
  ASSERT_EQ(gate->InitRecording(), 0);
  ASSERT_EQ(gate->StartRecording(), 0);
  EXPECT_TRUE(waitOutputs(1)) << "one source output while recording";

  // The holds go from 1 to 2 and back to 1, so recording must carry on.
  engine->acquireLegacyRecording();
  engine->releaseLegacyRecording();
  EXPECT_TRUE(gate->Recording()) << "a hold is left";
  EXPECT_TRUE(waitOutputs(1));
  engine->releaseLegacyRecording();
  // The test never calls StopRecording(), so the engine's last release has to do the stopping.
  EXPECT_FALSE(gate->Recording());
  EXPECT_TRUE(waitOutputs(0)) << "the last release closes the microphone";
}

template <class F>
bool waitUntil(F condition, int ms = 5000) {
  // Counts only the time slept, not the time the condition takes; 5000 ms gives 100 tries and one
  // last check after them.
  for (int waited = 0; waited < ms; waited += 50) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

// A local audio track on a connection of the engine's shared factory, sent to a peer of the test's own.
TEST_F(MicrophoneGateTest, AudioTrackSendsTheMicrophoneOnlyWhileHeld) {
  auto gate = engine->legacyRecordingGate;
  ASSERT_TRUE(gate);
  // The receiver gets a factory of its own, so only the sender depends on the engine's gate.
  auto receivers = rtc::test::makeTestFactory("receiver");
  TestPeer sender(*engine->sharedFactory), receiver(*receivers);
  auto track = engine->createAudioTrack("mic");
  ASSERT_TRUE(track);
  ASSERT_TRUE(track->source());
  auto audio = sender.pc->addTransceiver(rtc::MediaKind::kAudio, {rtc::Direction::kSendOnly, {}});
  ASSERT_TRUE(audio);
  rtc::RtcError attached = sender.pc->attachAudioSource(audio, track->config());
  ASSERT_TRUE(attached.ok()) << attached.message;
  ASSERT_TRUE(TestPeer::negotiate(sender, receiver));

  // No hold: the sender opens nothing of its own and sends nothing.
  ASSERT_TRUE(engine->selectRecordingDevice("crvnull", false));
  EXPECT_NE(gate->StartRecording(), 0);
  // Something that should not happen cannot be polled for, so a fixed wait gives a wrongly opened
  // stream time to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(sourceOutputs(), 0) << "no source output without a hold";
  EXPECT_EQ(track->source()->framesDelivered(), 0u);
  EXPECT_EQ(audio->packetsSent(), 0u);

  engine->acquireLegacyRecording();
  ASSERT_TRUE(engine->selectRecordingDevice("crvnull", false));
  ASSERT_EQ(gate->InitRecording(), 0);
  ASSERT_EQ(gate->StartRecording(), 0);
  EXPECT_TRUE(waitOutputs(1)) << "exactly one source output while held";
  // Asking for more than 20 packets shows a continuing flow and not just a first few.
  EXPECT_TRUE(waitUntil([&] { return audio->packetsSent() > 20; })) << "the microphone's sound is sent";
  EXPECT_GT(track->source()->framesDelivered(), 0u);
  EXPECT_TRUE(waitUntil([&] { return rtc::test::inboundRtpPackets(receiver, "audio") > 10; })) << "and reaches the peer";
  EXPECT_EQ(sourceOutputs(), 1) << "the track opened no source output of its own";

  engine->releaseLegacyRecording();
  EXPECT_TRUE(waitOutputs(0)) << "the last release closes the microphone";
  // Lets packets already under way go out before the count is taken. If sending went on at 20 ms a
  // packet, the next 500 ms would add about 25, well over the margin of 2.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const uint64_t settled = audio->packetsSent();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_LE(audio->packetsSent(), settled + 2) << "nothing more is sent";
  // Locals are destroyed in reverse order, so the track handle would go before the sender; the
  // source is detached while both exist.
  sender.pc->detachSource(audio);
}

TEST_F(MicrophoneGateTest, VornGateByUniqueIdAndTheDefaultSource) {
  rtc::PeerConnectionObserver observer;
  auto pc = engine->createVornPeerConnection({}, &observer, 16);
  ASSERT_TRUE(pc);
  EXPECT_FALSE(engine->startVornRecording()) << "refused without a hold";
  auto vornTrack = engine->createVornAudioTrack("mic");
  ASSERT_TRUE(vornTrack && vornTrack->source());
  EXPECT_NE(vornTrack->source(), engine->createAudioTrack("mic")->source()) << "each gate feeds its own tracks";
  engine->acquireVornRecording();
  // An unknown id is refused even with a hold, and a valid selection afterwards still works.
  EXPECT_FALSE(engine->setVornRecordingDevice(std::string("no-such-source")));
  ASSERT_TRUE(engine->setVornRecordingDevice(std::string("crvnull")));
  ASSERT_TRUE(engine->startVornRecording());
  EXPECT_TRUE(engine->startVornRecording()) << "already recording";
  EXPECT_TRUE(waitOutputs(1));
  // The same device again keeps it running.
  EXPECT_TRUE(engine->setVornRecordingDevice(std::string("crvnull")));
  // Selecting the device already in use must not stop the recording.
  EXPECT_TRUE(engine->vornRecordingGate()->Recording());
  engine->releaseVornRecording();
  EXPECT_TRUE(waitOutputs(0));

  // Makes the null source the server's default, so that the default selection has a known device
  // to find.
  run("pactl set-default-source crvnull 2>/dev/null");
  EXPECT_TRUE(engine->selectRecordingDevice("", true)) << "the default source by its name";
  pc->close();
}

}  // namespace
