#include <chrono>
#include <memory>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "../../support/capturing_logger.h"
#include "SoundServer.h"
#include "TestPeer.h"
#include "VelkAnswerer.h"
#include "VelkEmulator.h"
#include "rtc/VideoReceiveStream.h"

namespace velksdk {
namespace {

// Decoded frames as the session's frame observer gets them.
class PictureObserver : public VideoFrameObserver {
 public:
  void OnFrame(const rtc::VideoFrame& frame, std::string streamId, int index) override {
    waiter_.update([&] {
      ++count_;
      last_ = {streamId, index, frame.width(), frame.height(), frame.buffer != nullptr};
    });
  }
  bool Wait(int frames, int ms = 15000) {
    return waiter_.waitFor([&] { return count_ >= frames; }, ms);
  }
  struct Last {
    std::string stream;
    int index = 0;
    int width = 0;
    int height = 0;
    bool hasPicture = false;
  };
  Last last() {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return last_;
  }

 private:
  rtc::test::Waiter waiter_;
  int count_ = 0;
  Last last_;
};

// The emulator's answerer session that serves an instance, and what it received of a medium.
int PacketsReceived(const std::string& instance, const std::string& medium) {
  const Json::Value entries = test::VelkEmulator::Shared().Control("GET", "/journal?kind=velk&service=media");
  std::string session;
  int packets = 0;
  for (const auto& entry : entries) {
    if (entry["answered"].asBool() && entry["instances"].isArray() && !entry["instances"].empty() &&
        entry["instances"][0].asString() == instance)
      session = entry["session"].asString();
  }
  for (const auto& entry : entries) {
    if (entry["what"].asString() == "media" && entry["session"].asString() == session &&
        entry["medium"].asString() == medium)
      packets = std::max(packets, entry["packets"].asInt());
  }
  return packets;
}

// Polls the emulator's journal until the count is reached or the time is up.
bool WaitPackets(const std::string& instance, const std::string& medium, int packets, int ms = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (PacketsReceived(instance, medium) < packets) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

class VelkMediaEndToEndTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0); }
  void SetUp() override {
    logger_ = test::CapturingLogger::Install(0);
    ASSERT_TRUE(test::VelkEmulator::Shared().Ready()) << test::VelkEmulator::Shared().Problem();
  }
  void TearDown() override {
    Json::Value codec(Json::objectValue);
    codec["videoCodec"] = "H264";
    test::VelkEmulator::Shared().Control("PUT", "/velk/answerer", codec);
  }
  std::string VideoCodecOf(test::Attempt& attempt) {
    for (const auto& transceiver : attempt.client->GetPeerConnection()->transceivers())
      if (auto stream = transceiver->videoReceiveStream()) return stream->codec();
    return {};
  }

  std::shared_ptr<test::CapturingLogger> logger_;
};

TEST_F(VelkMediaEndToEndTest, H264PicturesReachTheSinkNamedByInstanceAndTheToneArrives) {
  test::Attempt attempt("h264", PeerConnectionConfig{});
  auto pictures = std::make_shared<PictureObserver>();
  attempt.client->Initialize();
  attempt.client->SetVideoObserver(pictures);
  std::string error;
  ASSERT_TRUE(attempt.Connect({"pad-h264"}, &error)) << error;
  ASSERT_TRUE(pictures->Wait(30));
  const auto last = pictures->last();
  EXPECT_EQ(last.stream, "pad-h264");
  EXPECT_NE(last.index, 0) << "the SSRC";
  EXPECT_EQ(last.width, 320);
  EXPECT_EQ(last.height, 240);
  EXPECT_TRUE(last.hasPicture);
  EXPECT_EQ(VideoCodecOf(attempt), "H264");
  EXPECT_TRUE(attempt.observer->WaitFor("first frame pad-h264 320x240"));
  EXPECT_TRUE(attempt.observer->WaitFor("first audio packet"));
  EXPECT_EQ(attempt.observer->Count("first frame"), 1);
  EXPECT_EQ(attempt.observer->Count("first audio packet"), 1);
  EXPECT_FALSE(logger_->Matching("First frame decoded for track: pad-h264").empty());
  // Playback muted and back: the received stream follows, nothing renegotiated.
  EXPECT_TRUE(attempt.client->SetRemoteAudioPlaybackEnabled(false));
  EXPECT_FALSE(attempt.client->IsRemoteAudioPlaybackEnabled());
  EXPECT_FALSE(logger_->Matching("SetRemoteAudioPlaybackEnabled applied: false").empty());
  EXPECT_TRUE(attempt.client->SetRemoteAudioPlaybackEnabled(true));
}

TEST_F(VelkMediaEndToEndTest, H265IsOfferedBecauseItDecodesAndItsPicturesReachTheSink) {
  Json::Value codec(Json::objectValue);
  codec["videoCodec"] = "H265";
  test::VelkEmulator::Shared().Control("PUT", "/velk/answerer", codec);
  test::Attempt attempt("h265", PeerConnectionConfig{});
  auto pictures = std::make_shared<PictureObserver>();
  attempt.client->Initialize();
  attempt.client->SetVideoObserver(pictures);
  std::string error;
  ASSERT_TRUE(attempt.Connect({"pad-h265"}, &error)) << error;
  EXPECT_NE(attempt.observer->Offer().find(" H265/90000"), std::string::npos);
  ASSERT_TRUE(pictures->Wait(30));
  EXPECT_EQ(VideoCodecOf(attempt), "H265");
  const auto last = pictures->last();
  EXPECT_EQ(last.stream, "pad-h265");
  EXPECT_EQ(last.width, 320);
  EXPECT_EQ(last.height, 240);
  EXPECT_FALSE(logger_->Matching("Creating H265DecoderImpl.").empty());
}

TEST_F(VelkMediaEndToEndTest, LiteStreamsOfferOnlyBaselineH264EvenWhenTheEdgeWouldSendH265) {
  Json::Value codec(Json::objectValue);
  codec["videoCodec"] = "H265";
  test::VelkEmulator::Shared().Control("PUT", "/velk/answerer", codec);
  PeerConnectionConfig config;
  config.nack_delay_opt = true;
  config.audio_enabled = false;
  test::Attempt attempt("lite265", config);
  auto pictures = std::make_shared<PictureObserver>();
  attempt.client->Initialize();
  attempt.client->SetVideoObserver(pictures);
  std::string error;
  ASSERT_TRUE(attempt.Connect({"pad-lite-1", "pad-lite-2"}, &error)) << error;
  EXPECT_EQ(attempt.observer->Offer().find("H265"), std::string::npos);
  EXPECT_NE(attempt.observer->Offer().find("profile-level-id=42001f"), std::string::npos);
  ASSERT_TRUE(pictures->Wait(20));
  EXPECT_EQ(VideoCodecOf(attempt), "H264");
}

TEST_F(VelkMediaEndToEndTest, TheMicrophoneIsSentOnlyWhileSwitchedOn) {
  // A sound server of this test's own, with a null source "crvnull"; the session's device
  // module finds its microphones when the factory starts.
  rtc::test::SoundServer sound;
  ASSERT_TRUE(sound.ok()) << sound.log();
  EXPECT_FALSE(PeerConnectionClient::GetAvailableMicrophoneDevices().empty());
  test::Attempt attempt("mic", PeerConnectionConfig{});
  attempt.client->Initialize();
  EXPECT_FALSE(attempt.client->EnableLocalMicrophone()) << "no audio transceiver before the offer";
  std::string error;
  ASSERT_TRUE(attempt.Connect({"pad-mic"}, &error)) << error;
  EXPECT_EQ(PacketsReceived("pad-mic", "audio"), 0);
  ASSERT_TRUE(attempt.client->EnableLocalMicrophoneWithConfig("crvnull"));
  EXPECT_TRUE(attempt.client->IsLocalMicrophoneEnabled());
  EXPECT_FALSE(logger_->Matching("Set recording device to index").empty());
  EXPECT_TRUE(WaitPackets("pad-mic", "audio", 50));
  EXPECT_TRUE(attempt.client->EnableLocalMicrophone());
  EXPECT_FALSE(logger_->Matching("Local microphone already enabled").empty());
  attempt.client->DisableLocalMicrophone();
  EXPECT_FALSE(attempt.client->IsLocalMicrophoneEnabled());
}

TEST_F(VelkMediaEndToEndTest, TheCameraIsEncodedAndSentOnTheFirstTransceiver) {
  test::Attempt attempt("cam", PeerConnectionConfig{});
  attempt.client->Initialize();
  VideoConfig config{640, 480, 30, 1000000, ""};
  EXPECT_FALSE(PeerConnectionClient::GetAvailableCameraDevices().empty());
  std::string error;
  ASSERT_TRUE(attempt.Connect({"pad-cam"}, &error)) << error;
  ASSERT_TRUE(attempt.client->EnableLocalCamera(config));
  EXPECT_TRUE(attempt.client->IsLocalCameraEnabled());
  EXPECT_TRUE(WaitPackets("pad-cam", "video", 50));
  EXPECT_FALSE(logger_->Matching("Video encoder config applied: 1000000bps, 30 max fps").empty());
  config.max_bitrate_bps = 500000;
  EXPECT_TRUE(attempt.client->EnableLocalCamera(config)) << "again: only the limits";
  EXPECT_FALSE(logger_->Matching("Local camera already enabled").empty());
  EXPECT_FALSE(logger_->Matching("Video encoder config applied: 500000bps").empty());
  attempt.client->DisableLocalCamera();
  EXPECT_FALSE(attempt.client->IsLocalCameraEnabled());
  EXPECT_FALSE(logger_->Matching("Local camera disabled").empty());
}

TEST_F(VelkMediaEndToEndTest, LiteStreamsCannotSendTheCamera) {
  PeerConnectionConfig config;
  config.nack_delay_opt = true;
  config.audio_enabled = false;
  test::Attempt attempt("litecam", config);
  attempt.client->Initialize();
  std::string error;
  ASSERT_TRUE(attempt.Connect({"pad-litecam-1", "pad-litecam-2"}, &error)) << error;
  EXPECT_FALSE(attempt.client->EnableLocalCamera(VideoConfig{}));
  EXPECT_FALSE(attempt.client->IsLocalCameraEnabled());
  EXPECT_FALSE(logger_->Matching("Failed to create local video track").empty());
}

}  // namespace
}  // namespace velksdk
