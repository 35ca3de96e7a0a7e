/*
 * Checks that the microphone is open only while somebody holds it, for the engine's legacy gate
 * and for its Vorn gate. The fixture starts one PulseAudio server for the suite and points the
 * environment at it before SetUp fetches the engine. The tests then take and drop holds through
 * the engine and check the effect from outside, by counting the server's source outputs with
 * pactl. If the server does not start, the tests are skipped.
 */
#include "core/WebrtcEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Returns what the command prints to stdout, or an empty string if the pipe cannot be opened; the
// exit status is dropped.
std::string run(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
  }
  return output;
}

// A sound server of the test's own with one null source, reached only by this process.
class MicrophoneGateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = fs::temp_directory_path() / ("crv-pulse-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Set before SetUp first asks for the engine and inherited by child processes, so that
    // PulseAudio clients here, pactl and the daemon all meet at this directory's socket.
    setenv("PULSE_RUNTIME_PATH", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + (dir / "native").string()).c_str(), 1);
    // Off the session bus: a server there claims the bus name, and a second test process would lose it.
    const std::string start =
        "env -u DBUS_SESSION_BUS_ADDRESS pulseaudio --daemonize=yes --exit-idle-time=-1 -n --disable-shm=yes "
        "--load='module-null-source source_name=crvnull' "
        "--load='module-native-protocol-unix auth-anonymous=1 socket=" + (dir / "native").string() + "' >'" + (dir / "pulse.log").string() + "' 2>&1";
    started = std::system(start.c_str()) == 0;
    // The socket may appear after the launch command returns: 50 checks 100 ms apart give it about
    // 5 seconds.
    for (int i = 0; started && i < 50 && !fs::exists(dir / "native"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    started = started && fs::exists(dir / "native");
    if (!started) startLog = run("cat '" + (dir / "pulse.log").string() + "'");
  }
  static void TearDownTestSuite() {
    // The kill finds the daemon through PULSE_RUNTIME_PATH, so it must come before the directory
    // is removed.
    if (started) std::system("pulseaudio -k 2>/dev/null");
    fs::remove_all(dir);
  }
  void SetUp() override {
    if (!started) GTEST_SKIP() << "pulseaudio could not start a server of the test's own: " << startLog;
    engine = WebrtcEngine::getInstance();
  }

  // pactl prints one line per source output, so counting newlines counts the open recordings.
  static int sourceOutputs() {
    std::string list = run("pactl list short source-outputs 2>/dev/null");
    int lines = 0;
    for (char c : list) lines += c == '\n';
    return lines;
  }
  // A start or stop may show at the server with a delay, so the count is polled up to 50 times, 50
  // ms apart.
  static bool waitOutputs(int count) {
    for (int i = 0; i < 50; ++i) {
      if (sourceOutputs() == count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  static inline fs::path dir;
  static inline bool started = false;
  static inline std::string startLog;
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
  EXPECT_NE(gate->InitRecording(), 0);
  EXPECT_NE(gate->StartRecording(), 0);
  EXPECT_TRUE(waitOutputs(0));

  engine->acquireLegacyRecording();
  ASSERT_TRUE(engine->selectRecordingDevice("crvnull", false));
  ASSERT_EQ(gate->InitRecording(), 0);
  ASSERT_EQ(gate->StartRecording(), 0);
  EXPECT_TRUE(waitOutputs(1)) << "one source output while recording";
  EXPECT_EQ(engine->createAudioTrack("mic")->config().device, "crvnull");

  // Holds are counted: this pair goes from one to two and back to one, so recording must go on
  // until the next release reaches zero.
  engine->acquireLegacyRecording();
  engine->releaseLegacyRecording();
  EXPECT_TRUE(gate->Recording()) << "a hold is left";
  EXPECT_TRUE(waitOutputs(1));
  engine->releaseLegacyRecording();
  EXPECT_FALSE(gate->Recording());
  EXPECT_TRUE(waitOutputs(0)) << "the last release closes the microphone";
}

TEST_F(MicrophoneGateTest, VornGateByUniqueIdAndTheDefaultSource) {
  rtc::PeerConnectionObserver observer;
  auto pc = engine->createVornPeerConnection({}, &observer, 16);
  ASSERT_TRUE(pc);
  EXPECT_FALSE(engine->startVornRecording()) << "refused without a hold";
  engine->acquireVornRecording();
  EXPECT_FALSE(engine->setVornRecordingDevice(std::string("no-such-source")));
  ASSERT_TRUE(engine->setVornRecordingDevice(std::string("crvnull")));
  ASSERT_TRUE(engine->startVornRecording());
  EXPECT_TRUE(engine->startVornRecording()) << "already recording";
  EXPECT_TRUE(waitOutputs(1));
  // The same device again keeps it running.
  EXPECT_TRUE(engine->setVornRecordingDevice(std::string("crvnull")));
  EXPECT_TRUE(engine->vornRecordingGate()->Recording());
  engine->releaseVornRecording();
  EXPECT_TRUE(waitOutputs(0));

  // Changes the default of the test's own server only, which the empty device id below then has to
  // resolve to.
  run("pactl set-default-source crvnull 2>/dev/null");
  EXPECT_TRUE(engine->selectRecordingDevice("", true)) << "the default source by its name";
  pc->close();
}

}  // namespace
