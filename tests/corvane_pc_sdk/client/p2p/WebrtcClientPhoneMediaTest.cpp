// End to end against the emulator: its token reply, its signalling room and, as
// the phone, either a phone-media process (webrtcbin of its own, not our WebRTC
// layer) or a page in headless Chromium (Google's WebRTC stack, as on the phones).
#include "client/p2p/WebrtcClient.h"
#include "core/engine/utils.h"
#include "core/media/WebrtcEngine.h"
#include "rtc/TaskThread.h"
#include "support/CountingSink.h"
#include "support/Emulator.h"
#include "support/RecordingObserver.h"
#include "SoundServer.h"
#include "support/TestRoomServer.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <cstdlib>

namespace corvane {
namespace {

using namespace std::chrono;
using test::TestRoomServer;

Json::Value match(std::initializer_list<std::pair<const char*, Json::Value>> members) {
  Json::Value out;
  for (const auto& [name, value] : members) out[name] = value;
  return out;
}

// What the phone reported, without its candidates and descriptions, for a failure message.
std::string phoneLog(test::Emulator& emulator, const std::string& pad) {
  std::string out;
  for (const auto& event : emulator.phoneEvents(pad)) {
    const std::string kind = event["event"].asString();
    if (kind == "candidate") continue;
    if (kind == "sdp") {
      out += "sdp " + event["type"].asString() + "\n";
      continue;
    }
    out += utils::toJsonString(event);
  }
  return out;
}

struct PhoneKind {
  const char* name;
  const char* engine;  // the device's phoneMedia engine; "" for phone-media
};

void PrintTo(const PhoneKind& kind, std::ostream* os) {
  *os << "the emulator's phone on its " << (*kind.engine ? "'browser' engine (headless Chromium)" : "phone-media engine");
}

class WebrtcClientPhoneMediaTest : public ::testing::TestWithParam<PhoneKind> {
 protected:
  template <class F>
  auto call(F&& f) {
    // The signalling thread runs for the whole test: its result is always there.
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
      engine->signaling_thread()->blockingCall(std::forward<F>(f));
    } else {
      return *engine->signaling_thread()->blockingCall(std::forward<F>(f));
    }
  }

  static void SetUpTestSuite() {
    setenv("CORVANE_TEST_CAMERA", "1", 1);
    sound = new rtc::test::SoundServer();
  }
  static void TearDownTestSuite() {
    delete sound;
    sound = nullptr;
  }
  void SetUp() override {
    if (!sound->ok()) GTEST_SKIP() << "no sound server of the test's own: " << sound->log();
    engine = WebrtcEngine::getInstance();
    if (std::getenv("P2P_TEST_LOG")) spdlog::set_level(spdlog::level::debug);
  }

  std::shared_ptr<WebrtcClient> startSession(test::Emulator& emulator, const std::string& pad,
                                             test::RecordingObserver& observer, test::CountingSink& sink) {
    const auto token = emulator.applyToken(pad);
    EXPECT_TRUE(token.ok);
    EXPECT_FALSE(token.signalServer.empty());
    PhoneConfig config;
    config.padCode = pad;
    return call([&] {
      auto client = WebrtcClient::create(config);
      client->setSessionObserver(&observer);
      client->setVideoSink(&sink);
      client->start(token.appId, token.roomCode, token.roomToken, "user", token.signalServer, token.stuns,
                    token.turns);
      return client;
    });
  }

  void stopSession(std::shared_ptr<WebrtcClient>& client) {
    call([&] {
      client->stop();
      client->setSessionObserver(nullptr);
      client->setVideoSink(nullptr);
      client.reset();
    });
  }

  static inline rtc::test::SoundServer* sound = nullptr;
  WebrtcEngine* engine = nullptr;
};

TEST_P(WebrtcClientPhoneMediaTest, StreamsCarriesInputAndSendsCameraAndMicrophone) {
  const bool browser = *GetParam().engine != '\0';
  Json::Value phoneMedia;
  if (browser) phoneMedia["engine"] = GetParam().engine;
  test::Emulator emulator({"P2P0001"}, phoneMedia);
  ASSERT_TRUE(emulator.ok());
  test::RecordingObserver observer;
  test::CountingSink sink;
  const auto started = steady_clock::now();
  auto client = startSession(emulator, "P2P0001", observer, sink);

  // The phone's screen reaches the sink, decoded (I420) and converted.
  ASSERT_TRUE(sink.waitFrames(1));
  std::cout << "first frame after " << duration_cast<milliseconds>(steady_clock::now() - started).count()
            << " ms\n";
  EXPECT_GT(client->frameSink().framesReceived(), 0u);
  ASSERT_TRUE(observer.waitFor("onFirstVideoFrame"));
  if (browser) {
    EXPECT_FALSE(observer.waitForPrefix("onScreenChange ").empty());  // the fake camera's own size
  } else {
    EXPECT_EQ(sink.width, 720);
    EXPECT_EQ(sink.height, 1280);
    ASSERT_TRUE(observer.waitFor("onScreenChange 720 1280 0"));
  }
  EXPECT_EQ(observer.calls().front(), "onWSStatus open");

  // A tap reaches the phone byte for byte; an ADB command is answered.
  ASSERT_TRUE(TestRoomServer::waitFor([&] { return call([&] { return client->chatChannelOpen(); }); }));
  const std::string tap =
      "{\"action\":0,\"height\":1280,\"pointCount\":1,\"touchType\":\"gesture\",\"width\":720,\"x\":100,\"y\":200}\n";
  call([&] { client->sendMessage(tap, false); });
  ASSERT_TRUE(TestRoomServer::waitFor([&] { return !emulator.receivedOnChat("P2P0001").empty(); }));
  EXPECT_EQ(emulator.receivedOnChat("P2P0001"), std::vector<std::string>{tap});
  const std::string adb =
      "{\"content\":\"{\\\"content\\\":\\\"echo hello\\\",\\\"type\\\":\\\"inputAdb\\\"}\\n\",\"touchType\":\"eventSdk\"}\n";
  call([&] { client->sendMessage(adb, false); });
  ASSERT_TRUE(observer.waitFor("onAdbCommandResult hello"));

  // The camera and then the microphone go to the phone after re_offer.
  call([&] { client->startVideoCapture(0); });
  ASSERT_TRUE(TestRoomServer::waitFor(
      [&] { return emulator.phoneReported("P2P0001", match({{"event", "track"}, {"kind", "video"}, {"frames", 30}})); },
      seconds(30))) << phoneLog(emulator, "P2P0001");
  ASSERT_GE(call([&] { return client->getMicrophoneCount(); }), 1);
  call([&] { client->startAudioCapture(0); });
  EXPECT_TRUE(call([&] { return client->recordingHeld(); }));
  EXPECT_EQ(engine->legacyRecordingGate->holds(), 1);
  ASSERT_TRUE(TestRoomServer::waitFor(
      [&] { return emulator.phoneReported("P2P0001", match({{"event", "track"}, {"kind", "audio"}, {"frames", 30}})); },
      seconds(30))) << "no 30 frames of our microphone reached the phone; " << phoneLog(emulator, "P2P0001");

  // Stopping lets go of the recording gate.
  call([&] { client->stop(); });
  EXPECT_EQ(engine->legacyRecordingGate->holds(), 0);
  EXPECT_FALSE(call([&] { return client->recordingHeld(); }));
  stopSession(client);
  EXPECT_EQ(observer.count("onFirstVideoFrame"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Phones, WebrtcClientPhoneMediaTest,
                         ::testing::Values(PhoneKind{"PhoneMedia", ""}, PhoneKind{"Chromium", "browser"}),
                         [](const ::testing::TestParamInfo<PhoneKind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
