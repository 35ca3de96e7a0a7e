#include <gst/gst.h>
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <map>

#include "ProcessCounters.h"
#include "SentPicture.h"

// A test picture of known size and rate sent over a real connection: the
// sender's statistics against what the source made and the receiver got.
namespace rtc::test {
namespace {

using Clock = SentPicture::Clock;
constexpr int kWidth = SentPicture::kWidth, kHeight = SentPicture::kHeight, kFps = SentPicture::kFps;

struct SendCase {
  const char* codec;
  const char* encoder;
};

void PrintTo(const SendCase& row, std::ostream* out) { *out << row.encoder; }

class SendStatsTest : public ::testing::TestWithParam<SendCase> {};

TEST_P(SendStatsTest, CountsMatchWhatTheSourceMadeAndTheReceiverGot) {
  const SendCase row = GetParam();
  SentPicture call(row.codec, row.encoder);
  ASSERT_TRUE(call.ready()) << "no video reached the receiver";
  ASSERT_TRUE(call.frames.waitFrames(3 * kFps, SentPicture::kPatienceMs)) << "three seconds of pictures";

  // While it streams: the source's size, rate and frames; what the encoder takes.
  auto report = statsReport(*call.sender.pc);
  const uint64_t made = call.sourceMade();
  ASSERT_TRUE(report);
  const Stats* source = only(*report, "media-source");
  const Stats* outbound = only(*report, "outbound-rtp");
  ASSERT_TRUE(source) << "one media-source for the one video sender";
  ASSERT_TRUE(outbound);
  EXPECT_EQ(outbound->text("mediaSourceId"), source->id);
  EXPECT_EQ(source->text("kind"), std::string("video"));
  EXPECT_EQ(member(source, "width"), kWidth);
  EXPECT_EQ(member(source, "height"), kHeight);
  EXPECT_NEAR(member(source, "framesPerSecond"), kFps, 3);
  EXPECT_LE(member(source, "frames"), made) << "the source made " << made;
  EXPECT_GE(member(source, "frames"), made - 2.0) << "the source made " << made;
  EXPECT_EQ(member(outbound, "frameWidth"), kWidth);
  EXPECT_EQ(member(outbound, "frameHeight"), kHeight);
  EXPECT_GT(member(outbound, "framesPerSecond"), 0);
  EXPECT_EQ(outbound->text("encoderImplementation"), std::string(row.encoder));
  EXPECT_EQ(outbound->text("qualityLimitationReason"), std::string("none"));
  EXPECT_EQ(member(outbound, "qualityLimitationResolutionChanges"), 0);
  EXPECT_EQ(member(outbound, "targetBitrate"), 1'000'000);

  // Then nothing more goes into the encoder: the settled counts are what the receiver got.
  const auto settled = call.stopAndSettle();
  ASSERT_TRUE(settled.sent && settled.received);
  outbound = only(*settled.sent, "outbound-rtp");
  const Stats* inbound = only(*settled.received, "inbound-rtp");
  ASSERT_TRUE(outbound && inbound);
  const double encoded = member(outbound, "framesEncoded");
  const double got = member(inbound, "framesReceived");
  const double handedOver = static_cast<double>(call.framesHandedOver());
  EXPECT_NEAR(member(outbound, "framesSent"), handedOver, 2) << "frames that went into webrtcbin";
  EXPECT_LE(got, member(outbound, "framesSent")) << "frames the receiver got";
  EXPECT_NEAR(encoded, member(outbound, "framesSent"), 2) << "every encoded frame was sent";
  EXPECT_LE(encoded, member(only(*settled.sent, "media-source"), "frames"));
  const double keys = member(outbound, "keyFramesEncoded");
  EXPECT_GE(keys, 1) << "the first frame is a key frame";
  EXPECT_NEAR(keys, member(inbound, "keyFramesDecoded"), 1) << "key frames the receiver decoded";
  EXPECT_LE(member(outbound, "hugeFramesSent"), encoded);
  const double encodeTime = member(outbound, "totalEncodeTime");
  const double elapsed = std::chrono::duration<double>(Clock::now() - call.attachedAt).count();
  EXPECT_GT(encodeTime, 0);
  EXPECT_LT(encodeTime, elapsed) << "the encoder holds one frame at a time";
  EXPECT_EQ(member(outbound, "framesPerSecond"), 0) << "nothing encoded in the last second";
  EXPECT_NEAR(member(only(*settled.sent, "media-source"), "framesPerSecond"), kFps, 3) << "the source goes on";
  std::fprintf(stderr, "[send] %s: %.0f handed over, %.0f received, %.0f sent, %.0f encoded, %.0f keys, %.0f huge, %.3f s encoding\n",
               row.encoder, handedOver, got, member(outbound, "framesSent"), encoded, keys, member(outbound, "hugeFramesSent"),
               encodeTime);
}

INSTANTIATE_TEST_SUITE_P(Encoders, SendStatsTest,
                         ::testing::Values(SendCase{"H264", "x264enc"}, SendCase{"H264", "openh264enc"},
                                           SendCase{"VP8", "vp8enc"}),
                         [](const auto& info) { return std::string(info.param.encoder); });

// Every thread of this process on the one CPU the caller runs on (threads
// made meanwhile inherit it), and back on their own CPUs at the end (the
// caller's for those made meanwhile): what a busy machine gives a sender,
// without depending on how busy this one is.
class OneCpu {
 public:
  OneCpu() : cpu_(sched_getcpu()) {
    sched_getaffinity(0, sizeof callers_, &callers_);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu_, &one);
    for (int thread : orvo::test::threadIds()) {
      cpu_set_t own;
      if (sched_getaffinity(thread, sizeof own, &own) != 0) continue;
      saved_[thread] = own;
      sched_setaffinity(thread, sizeof one, &one);
    }
  }
  ~OneCpu() {
    for (int thread : orvo::test::threadIds()) {
      auto kept = saved_.find(thread);
      const cpu_set_t& own = kept != saved_.end() ? kept->second : callers_;
      sched_setaffinity(thread, sizeof own, &own);
    }
  }
  int cpu() const { return cpu_; }

 private:
  int cpu_;
  cpu_set_t callers_;
  std::map<int, cpu_set_t> saved_;
};

// A sender that shares one CPU with its source, the connection and the
// receiver still encodes what its source makes (threads of an encoder
// that spin while they wait for each other encode a fraction of it).
TEST_P(SendStatsTest, OnOneCpuTheEncoderKeepsUpWithItsSource) {
  const SendCase row = GetParam();
  OneCpu pinned;
  SentPicture call(row.codec, row.encoder);
  ASSERT_TRUE(call.ready()) << "no video reached the receiver";
  ASSERT_TRUE(call.frames.waitFrames(10, SentPicture::kPatienceMs));
  auto counts = [&] {
    auto report = statsReport(*call.sender.pc);
    return std::pair<double, double>{member(report ? only(*report, "media-source") : nullptr, "frames"),
                                     member(report ? only(*report, "outbound-rtp") : nullptr, "framesEncoded")};
  };
  const auto before = counts();
  // Waits by the source's own count, cheap to read: a statistics report a
  // poll would take from the one CPU the encoder has.
  const uint64_t madeBefore = call.sourceMade();
  orvo::test::waitUntil([&] { return call.sourceMade() >= madeBefore + 3 * kFps + 2; },
                        std::chrono::milliseconds(SentPicture::kPatienceMs));
  const auto now = counts();
  const double made = now.first - before.first, encoded = now.second - before.second;
  ASSERT_GE(made, 3 * kFps) << "the source made " << made << " frames on CPU " << pinned.cpu();
  // A frame or two may be inside the encoder when the counts are read.
  EXPECT_GE(encoded + 2, made * 0.8) << "on CPU " << pinned.cpu() << " " << row.encoder << " encoded " << encoded
                                     << " of the " << made << " frames its source made";
}

// A receiver's request for a key frame: counted by its kind, and answered.
struct AskCase {
  const char* name;
  bool fullIntraRequest;
  const char* counted;
};

void PrintTo(const AskCase& row, std::ostream* out) { *out << row.name; }

class KeyFrameRequestTest : public ::testing::TestWithParam<AskCase> {};

TEST_P(KeyFrameRequestTest, RequestIsCountedAndAnswered) {
  const AskCase row = GetParam();
  SentPicture call("VP8", "vp8enc");
  ASSERT_TRUE(call.ready()) << "no video reached the receiver";
  ASSERT_TRUE(call.frames.waitFrames(10, SentPicture::kPatienceMs));
  auto before = statsReport(*call.sender.pc);
  ASSERT_TRUE(before);
  const double asked = member(only(*before, "outbound-rtp"), row.counted);
  const double keys = member(only(*before, "outbound-rtp"), "keyFramesEncoded");
  ASSERT_GE(asked, 0) << row.counted << " is reported";
  ASSERT_TRUE(call.askForKeyFrame(row.fullIntraRequest));
  EXPECT_GE(call.waitOutbound(row.counted, [&](double v) { return v > asked; }), asked + 1)
      << "the request reached the sender's statistics";
  EXPECT_GE(call.waitOutbound("keyFramesEncoded", [&](double v) { return v > keys; }), keys + 1)
      << "the encoder made a key frame for it";
}

INSTANTIATE_TEST_SUITE_P(Requests, KeyFrameRequestTest,
                         ::testing::Values(AskCase{"FullIntraRequest", true, "firCount"},
                                           AskCase{"PictureLossIndication", false, "pliCount"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Packets lost on the way: the receiver asks for them and the sender counts the NACKs.
TEST(SendStatsNackTest, LostPacketsBringNacks) {
  SentPicture call("VP8", "vp8enc", true);
  ASSERT_TRUE(call.ready()) << "no video reached the receiver";
  ASSERT_TRUE(call.frames.waitFrames(10, SentPicture::kPatienceMs));
  // Every 15th push of the payloader never reaches webrtcbin: a gap in the sequence numbers.
  GstElement* payloader = SentPicture::element(call.sender, "rtpvp8pay");
  ASSERT_TRUE(payloader);
  GstPad* pad = gst_element_get_static_pad(payloader, "src");
  gst_pad_add_probe(
      pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
      [](GstPad*, GstPadProbeInfo*, gpointer count) {
        return ++*static_cast<std::atomic<int>*>(count) % 15 == 0 ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
      },
      new std::atomic<int>(0), [](gpointer count) { delete static_cast<std::atomic<int>*>(count); });
  gst_object_unref(pad);
  gst_object_unref(payloader);
  EXPECT_GT(call.waitOutbound("nackCount", [](double v) { return v > 0; }), 0) << "NACKs the sender received";
}

}  // namespace
}  // namespace rtc::test
