/*
 * Runs whole client sessions against the shared emulator and checks media in both directions.
 * Received pictures are counted by frame observers on which the test thread waits; sent media is
 * measured at the far end, by polling the emulator's journal for packet counts. Order matters: the
 * answerer's codec is set before Connect, the observer after Initialize, and the microphone or
 * camera is switched on after Connect, when the transceivers exist. The last test compares painted
 * backgrounds to prove that the pictures of several instances are not mixed up.
 */
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <utility>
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
  // Count and last frame change in one update of the waiter, whose mutex last() takes as well, so
  // the test thread can read while frames keep arriving.
  void OnFrame(const rtc::VideoFrame& frame, std::string streamId, int index) override {
    waiter_.update([&] {
      ++count_;
      last_ = {streamId, index, frame.width(), frame.height(), frame.buffer != nullptr};
    });
  }
  // Counts frames of all streams together since construction, so with several instances one of
  // them alone may satisfy it.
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
  // Works in two passes: the first finds the session that answered for the instance, the second
  // reads that session's media entries. If several sessions match, the last in the journal wins.
  // The result is the largest packet count seen, not a sum, and 0 if no entry matches.
  const Json::Value entries = test::VelkEmulator::Shared().Control("GET", "/journal?kind=velk&service=media");
  std::string session;
  int packets = 0;
  for (const auto& entry : entries) {
    // Only the first instance of an answer is compared, so a session with several must be looked
    // up by its first id. The array checks come before the access to element 0.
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
  // The journal is read before the clock, so there is at least one reading, and a count reached
  // during the last pause still succeeds.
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
  // The emulator is shared by the tests, so an H265 setting would leak into the next one. Teardown
  // also runs after a failed ASSERT, which a reset at the end of a test body would not.
  void TearDown() override {
    Json::Value codec(Json::objectValue);
    codec["videoCodec"] = "H264";
    test::VelkEmulator::Shared().Control("PUT", "/velk/answerer", codec);
  }
  // Gives the codec of the first transceiver that has a video receive stream, or an empty string
  // when none has, so the comparisons fail plainly before anything is received.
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
  // Count matches part of the event text: "first frame" also covers "first frame pad-h264 320x240"
  // awaited above. One therefore means no repeat for any stream.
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
  // Must precede Connect, since the answerer picks the codec while answering the offer.
  test::VelkEmulator::Shared().Control("PUT", "/velk/answerer", codec);
  test::Attempt attempt("h265", PeerConnectionConfig{});
  auto pictures = std::make_shared<PictureObserver>();
  attempt.client->Initialize();
  attempt.client->SetVideoObserver(pictures);
  std::string error;
  ASSERT_TRUE(attempt.Connect({"pad-h265"}, &error)) << error;
  // The leading space and the clock rate tie the match to the codec's rtpmap entry in the SDP.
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
  // These two settings, without audio, are what this test and the camera test below use as a lite
  // stream.
  config.nack_delay_opt = true;
  config.audio_enabled = false;
  test::Attempt attempt("lite265", config);
  auto pictures = std::make_shared<PictureObserver>();
  attempt.client->Initialize();
  attempt.client->SetVideoObserver(pictures);
  std::string error;
  ASSERT_TRUE(attempt.Connect({"pad-lite-1", "pad-lite-2"}, &error)) << error;
  EXPECT_EQ(attempt.observer->Offer().find("H265"), std::string::npos);
  // In this H.264 parameter 42 is the Baseline profile and 1f is level 3.1.
  EXPECT_NE(attempt.observer->Offer().find("profile-level-id=42001f"), std::string::npos);
  ASSERT_TRUE(pictures->Wait(20));
  // The answerer was told to use H265, but an answer can only take up what was offered.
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
  // Connecting alone must send no audio; this also gives the wait for 50 packets below a start
  // from zero.
  EXPECT_EQ(PacketsReceived("pad-mic", "audio"), 0);
  ASSERT_TRUE(attempt.client->EnableLocalMicrophoneWithConfig("crvnull"));
  EXPECT_TRUE(attempt.client->IsLocalMicrophoneEnabled());
  EXPECT_FALSE(logger_->Matching("Set recording device to index").empty());
  EXPECT_TRUE(WaitPackets("pad-mic", "audio", 50));
  // Enabling again while on reports success and only logs that it is already enabled.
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
  // Comes after Connect because the camera is sent on a transceiver that the offer created.
  ASSERT_TRUE(attempt.client->EnableLocalCamera(config));
  EXPECT_TRUE(attempt.client->IsLocalCameraEnabled());
  EXPECT_TRUE(WaitPackets("pad-cam", "video", 50));
  EXPECT_FALSE(logger_->Matching("Video encoder config applied: 1000000bps, 30 max fps").empty());
  config.max_bitrate_bps = 500000;
  // The running camera is kept and the encoder gets the new limit, 500000 instead of 1000000 bps,
  // which the second log line proves.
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
  // The same call succeeds in the test above with a default connection; here it must fail and
  // leave the camera off.
  EXPECT_FALSE(attempt.client->EnableLocalCamera(VideoConfig{}));
  EXPECT_FALSE(attempt.client->IsLocalCameraEnabled());
  EXPECT_FALSE(logger_->Matching("Failed to create local video track").empty());
}

}  // namespace
}  // namespace velksdk

namespace velksdk {
namespace {

// The emulator paints each instance's picture on its own background (velk_answerer.py).
constexpr uint32_t kBackgrounds[] = {0xFFC00000, 0xFF00A000, 0xFF0000C0, 0xFFC0C000, 0xFF00C0C0, 0xFFC000C0};

// Has to give the same index as the emulator's own choice. The bytes of "pat-0" add up to 418, and
// 418 % 6 = 4, the fifth colour. unsigned char keeps bytes above 127 from being added as negative
// numbers.
size_t BackgroundIndex(const std::string& instance) {
  unsigned sum = 0;
  for (unsigned char c : instance) sum += c;
  return sum % (sizeof(kBackgrounds) / sizeof(kBackgrounds[0]));
}

// The chroma of an ARGB colour (BT.601, limited range).
std::pair<double, double> ChromaOf(uint32_t argb) {
  // The alpha byte is ignored. For 0xFFC00000 r is 192, which gives U = 128 - 28.5 = 99.5 and V =
  // 128 + 84.3 = 212.3.
  const double r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  return {128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255, 128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255};
}

// Which background a frame shows: the palette entry most of its four corners match, or -1.
int BackgroundOf(const rtc::VideoFrame& frame) {
  // The buffer must not be null; PatternObserver checks that before calling.
  const rtc::I420Buffer& b = *frame.buffer;
  // Chroma planes have half the picture's size, rounded up. At 320x240 they are 160x120, so the
  // right-hand blocks cover columns 153 to 158, one sample away from the edge. A plane needs at
  // least 7 samples each way, or a block would start at a negative position.
  const int cw = (b.width() + 1) / 2, ch = (b.height() + 1) / 2, block = 6;
  const int corners[4][2] = {{1, 1}, {cw - block - 1, 1}, {1, ch - block - 1}, {cw - block - 1, ch - block - 1}};
  int votes[6] = {};
  for (const auto& corner : corners) {
    double u = 0, v = 0;
    for (int y = 0; y < block; ++y)
      for (int x = 0; x < block; ++x) {
        // Rows are stepped by stride, which may be larger than the plane's width.
        u += b.dataU()[(corner[1] + y) * b.strideU() + corner[0] + x];
        v += b.dataV()[(corner[1] + y) * b.strideV() + corner[0] + x];
      }
    u /= block * block;
    v /= block * block;
    for (int i = 0; i < 6; ++i) {
      const auto [eu, ev] = ChromaOf(kBackgrounds[i]);
      // The tolerance leaves room for coding losses. Any two palette colours lie more than 28
      // apart in U or in V, so the windows do not overlap and a corner votes for one colour at
      // most.
      if (std::abs(u - eu) < 14 && std::abs(v - ev) < 14) ++votes[i];
    }
  }
  // Two of the four corners are enough, so something drawn over the other two does no harm. With
  // two votes each, the lower index wins.
  for (int i = 0; i < 6; ++i)
    if (votes[i] >= 2) return i;
  return -1;
}

// Per stream: frames, and frames showing another instance's background.
class PatternObserver : public VideoFrameObserver {
 public:
  void OnFrame(const rtc::VideoFrame& frame, std::string streamId, int) override {
    // The pixels are examined before update, so that the waiter is not held up by that work.
    const int shown = frame.buffer ? BackgroundOf(frame) : -1;
    waiter_.update([&] {
      Counts& counts = streams_[streamId];
      ++counts.frames;
      // A frame whose background is not recognised raises only frames, so own and foreign need not
      // add up to it.
      if (shown == static_cast<int>(BackgroundIndex(streamId))) ++counts.own;
      else if (shown >= 0) ++counts.foreign;
    });
  }
  struct Counts {
    int frames = 0, own = 0, foreign = 0;
  };
  bool WaitEach(const std::vector<std::string>& ids, int frames, int ms = 20000) {
    return waiter_.waitFor([&] {
      // Looking up an id that has had no frame yet creates a zero entry, so a silent stream keeps
      // the wait going.
      for (const auto& id : ids)
        if (streams_[id].frames < frames) return false;
      return true;
    }, ms);
  }
  Counts Of(const std::string& id) {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return streams_[id];
  }

 private:
  rtc::test::Waiter waiter_;
  std::map<std::string, Counts> streams_;
};

TEST_F(VelkMediaEndToEndTest, FourInstancesEachShowOnlyTheirOwnPictureUnderTheirOwnSsrc) {
  const std::vector<std::string> ids = {"pat-0", "pat-1", "pat-2", "pat-3"};
  std::set<size_t> colours;
  // The ids differ only in their last digit, which gives the indexes 4, 5, 0 and 1. Two instances
  // with the same colour could not be told apart, hence the check before connecting.
  for (const auto& id : ids) colours.insert(BackgroundIndex(id));
  ASSERT_EQ(colours.size(), ids.size()) << "four different backgrounds";
  PeerConnectionConfig config;
  config.nack_delay_opt = true;
  test::Attempt attempt("four", config);
  auto pictures = std::make_shared<PatternObserver>();
  attempt.client->Initialize();
  attempt.client->SetVideoObserver(pictures);
  std::string error;
  ASSERT_TRUE(attempt.Connect(ids, &error)) << error;
  ASSERT_TRUE(pictures->WaitEach(ids, 60));
  for (const auto& id : ids) {
    const auto counts = pictures->Of(id);
    EXPECT_EQ(counts.foreign, 0) << id << " showed another instance's picture";
    // A tenth of the frames may go unrecognised: of 60 at least 54 must show the own colour. A
    // foreign background is not tolerated even once.
    EXPECT_GE(counts.own, counts.frames * 9 / 10) << id;
    // The space after the id keeps it from matching a longer id that begins the same way.
    EXPECT_EQ(attempt.observer->Count("first frame " + id + " "), 1) << id;
    EXPECT_EQ(attempt.observer->Count("ssrc mapped " + id + " "), 1) << id;
  }
  // Together with one per id above, a total of four rules out a first frame under any other name.
  EXPECT_EQ(attempt.observer->Count("first frame "), 4);
}

}  // namespace
}  // namespace velksdk
