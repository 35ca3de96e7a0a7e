#include <gst/gst.h>
#include <gst/rtp/rtp.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <cstring>

#include "GstElements.h"
#include "MediaSender.h"
#include "PhoneEncoder.h"
#include "TestPeer.h"

namespace rtc::test {
namespace {

// How long the pictures may take on a loaded machine: 720p encoding shares
// the cores with everything else that runs.
constexpr int kPatienceMs = 60000;

// Whether an H.264 NAL unit is a slice that starts a picture: first_mb_in_slice,
// the first ue(v) of the slice header, is 0 when its first bit is 1.
bool startsPicture(const uint8_t* nal, size_t size) {
  const int type = nal[0] & 0x1f;
  return size > 1 && (type == 1 || type == 5) && (nal[1] & 0x80);
}

// Pictures in one H.264 access unit, in byte-stream or length-prefixed form.
int picturesIn(const uint8_t* data, size_t size) {
  int pictures = 0;
  const bool byteStream = size > 4 && data[0] == 0 && data[1] == 0 && (data[2] == 1 || (data[2] == 0 && data[3] == 1));
  if (byteStream) {
    for (size_t i = 0; i + 4 < size; ++i) {
      if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
      pictures += startsPicture(data + i + 3, size - i - 3);
      i += 3;
    }
    return pictures;
  }
  for (size_t i = 0; i + 4 < size;) {
    const size_t length = size_t(data[i]) << 24 | size_t(data[i + 1]) << 16 | size_t(data[i + 2]) << 8 | data[i + 3];
    if (length == 0 || length > size - i - 4) break;
    pictures += startsPicture(data + i + 4, length);
    i += 4 + length;
  }
  return pictures;
}

// Counts what goes into an encoder and what comes out: how many frames it
// held when each came out, and whether each output is one whole picture.
class EncoderWatch {
 public:
  EncoderWatch(GstElement* encoder, bool h264) : h264_(h264) {
    GstPad* sink = gst_element_get_static_pad(encoder, "sink");
    gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_BUFFER, &EncoderWatch::onInput, this, nullptr);
    gst_object_unref(sink);
    GstPad* source = gst_element_get_static_pad(encoder, "src");
    gst_pad_add_probe(source, GST_PAD_PROBE_TYPE_BUFFER, &EncoderWatch::onOutput, this, nullptr);
    gst_object_unref(source);
  }
  bool waitOutputs(int count) {
    return waiter_.waitFor([&] { return outputs_ >= count; }, kPatienceMs);
  }
  // The most frames that went in before an output and had not come out with it.
  int mostHeld() {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return mostHeld_;
  }
  int notOnePicture() {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return notOnePicture_;
  }

 private:
  static GstPadProbeReturn onInput(GstPad*, GstPadProbeInfo*, gpointer self) {
    auto* watch = static_cast<EncoderWatch*>(self);
    watch->waiter_.update([&] { ++watch->inputs_; });
    return GST_PAD_PROBE_OK;
  }
  static GstPadProbeReturn onOutput(GstPad*, GstPadProbeInfo* info, gpointer self) {
    auto* watch = static_cast<EncoderWatch*>(self);
    int pictures = 1;
    if (watch->h264_) {
      GstMapInfo map;
      GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
      if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        pictures = picturesIn(map.data, map.size);
        gst_buffer_unmap(buffer, &map);
      }
    }
    watch->waiter_.update([&] {
      ++watch->outputs_;
      watch->mostHeld_ = std::max(watch->mostHeld_, watch->inputs_ - watch->outputs_);
      if (pictures != 1) ++watch->notOnePicture_;
    });
    return GST_PAD_PROBE_OK;
  }

  const bool h264_;
  Waiter waiter_;
  int inputs_ = 0;
  int outputs_ = 0;
  int mostHeld_ = 0;
  int notOnePicture_ = 0;
};

// A pipeline whose fakesink stands in for webrtcbin and records the RTP
// packets that reach it.
class PacketSink {
 public:
  PacketSink() {
    pipeline_ = gst_pipeline_new(nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(pipeline_), sink);
    pad_ = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(pad_, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      &PacketSink::onPacket, this, nullptr);
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
  }
  ~PacketSink() {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pad_);
    gst_object_unref(pipeline_);
  }
  GstElement* pipeline() const { return pipeline_; }
  GstPad* pad() const { return pad_; }
  bool waitPackets(size_t count) {
    return waiter_.waitFor([&] { return packets_.size() >= count; }, kPatienceMs);
  }
  // Sequence number and SSRC of each packet, in order.
  std::vector<std::pair<uint16_t, uint32_t>> packets() {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return packets_;
  }

 private:
  static GstPadProbeReturn onPacket(GstPad*, GstPadProbeInfo* info, gpointer self) {
    auto* sink = static_cast<PacketSink*>(self);
    if (GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info); list && GST_IS_BUFFER_LIST(list)) {
      for (guint i = 0; i < gst_buffer_list_length(list); ++i) sink->note(gst_buffer_list_get(list, i));
    } else if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info)) {
      sink->note(buffer);
    }
    return GST_PAD_PROBE_OK;
  }
  void note(GstBuffer* buffer) {
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp)) return;
    std::pair<uint16_t, uint32_t> packet{gst_rtp_buffer_get_seq(&rtp), gst_rtp_buffer_get_ssrc(&rtp)};
    gst_rtp_buffer_unmap(&rtp);
    waiter_.update([&] { packets_.push_back(packet); });
  }

  GstElement* pipeline_;
  GstPad* pad_;
  Waiter waiter_;
  std::vector<std::pair<uint16_t, uint32_t>> packets_;
};

// The receiver's way back from packets to access units (rtph264depay, whole
// units in byte-stream form), recording what each unit holds.
class AccessUnitSink {
 public:
  struct Unit {
    int pictures = 0;
    bool parameterSets = false;  // SPS and PPS
    bool idr = false;
  };
  AccessUnitSink() {
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(
        "rtph264depay name=depay ! video/x-h264,stream-format=byte-stream,alignment=au ! fakesink name=out sync=false "
        "async=false",
        &error);
    if (error) g_error_free(error);
    GstElement* depay = gst_bin_get_by_name(GST_BIN(pipeline_), "depay");
    pad_ = gst_element_get_static_pad(depay, "sink");
    gst_object_unref(depay);
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline_), "out");
    GstPad* units = gst_element_get_static_pad(out, "sink");
    gst_pad_add_probe(units, GST_PAD_PROBE_TYPE_BUFFER, &AccessUnitSink::onUnit, this, nullptr);
    gst_object_unref(units);
    gst_object_unref(out);
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
  }
  ~AccessUnitSink() {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pad_);
    gst_object_unref(pipeline_);
  }
  GstElement* pipeline() const { return pipeline_; }
  GstPad* pad() const { return pad_; }
  bool waitUnits(size_t count) {
    return waiter_.waitFor([&] { return units_.size() >= count; }, kPatienceMs);
  }
  std::vector<Unit> units() {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return units_;
  }

 private:
  static GstPadProbeReturn onUnit(GstPad*, GstPadProbeInfo* info, gpointer self) {
    GstMapInfo map;
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_PAD_PROBE_OK;
    Unit unit;
    unit.pictures = picturesIn(map.data, map.size);
    bool sps = false, pps = false;
    for (size_t i = 0; i + 3 < map.size; ++i) {
      if (map.data[i] != 0 || map.data[i + 1] != 0 || map.data[i + 2] != 1) continue;
      const int type = map.data[i + 3] & 0x1f;
      sps = sps || type == 7;
      pps = pps || type == 8;
      unit.idr = unit.idr || type == 5;
    }
    unit.parameterSets = sps && pps;
    gst_buffer_unmap(buffer, &map);
    auto* sink = static_cast<AccessUnitSink*>(self);
    sink->waiter_.update([&] { sink->units_.push_back(unit); });
    return GST_PAD_PROBE_OK;
  }

  GstElement* pipeline_;
  GstPad* pad_;
  Waiter waiter_;
  std::vector<Unit> units_;
};

// One picture per unit, key frames with their SPS and PPS: the first and
// the one asked for.
void expectWholeUnits(const std::vector<AccessUnitSink::Unit>& units) {
  ASSERT_FALSE(units.empty());
  EXPECT_TRUE(units[0].idr) << "the stream starts with a key frame";
  int keyFrames = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    // The encoder sends its SPS and PPS on their own ahead of an asked-for
    // key frame: a unit without a picture, but never a piece of one.
    if (units[i].pictures == 0) EXPECT_TRUE(units[i].parameterSets && !units[i].idr) << "unit " << i;
    else EXPECT_EQ(units[i].pictures, 1) << "unit " << i;
    if (!units[i].idr) continue;
    ++keyFrames;
    EXPECT_TRUE(units[i].parameterSets) << "key frame " << i << " carries its SPS and PPS";
  }
  EXPECT_GE(keyFrames, 2) << "the first and the one asked for";
}

// Asks the sender for a key frame, as a receiver's PLI does.
void askForKeyFrame(AccessUnitSink& sink) {
  gst_pad_push_event(sink.pad(), gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
}

struct SendCase {
  const char* codec;  // "OPUS" for the audio sender
  const char* encoder;
  const char* profileLevelId;
};

void PrintTo(const SendCase& c, std::ostream* os) {
  *os << c.codec << " from " << c.encoder;
  if (*c.profileLevelId) *os << " pinned to profile-level-id " << c.profileLevelId;
}

template <class Sink>
std::unique_ptr<MediaSender> makeSender(Sink& sink, const SendCase& c, const SendContinuity& continuity,
                                        int width = 640, int height = 480) {
  RtcError error;
  std::unique_ptr<MediaSender> sender;
  if (std::strcmp(c.codec, "OPUS") == 0) {
    AudioSourceConfig tone;
    tone.testTone = true;
    sender = MediaSender::audio(sink.pipeline(), sink.pad(), 111, continuity, tone, true, &error);
  } else {
    VideoSourceConfig config;
    config.width = width;
    config.height = height;
    config.encoder = c.encoder;
    sender = MediaSender::video(sink.pipeline(), sink.pad(), c.codec, 102, c.profileLevelId, continuity, config, true,
                                &error);
  }
  EXPECT_TRUE(error.ok()) << error.message;
  return sender;
}

class SendPathTest : public ::testing::TestWithParam<SendCase> {
 protected:
  static void SetUpTestSuite() { gst_init(nullptr, nullptr); }
};

// The sender's encoder holds no frame: each one leaves, as one access unit
// of one picture, before the next goes in (at 720p, where threads share it).
TEST_P(SendPathTest, EncoderPassesEachFrameOnAsOneAccessUnit) {
  const SendCase c = GetParam();
  if (std::strcmp(c.codec, "OPUS") == 0) GTEST_SKIP() << "audio";
  PacketSink sink;
  auto sender = makeSender(sink, c, {}, 1280, 720);
  ASSERT_TRUE(sender);
  GstElement* encoder = findByFactory(sink.pipeline(), c.encoder);
  ASSERT_TRUE(encoder);
  EncoderWatch watch(encoder, std::strcmp(c.codec, "H264") == 0);
  gst_object_unref(encoder);
  ASSERT_TRUE(watch.waitOutputs(45));
  EXPECT_LE(watch.mostHeld(), 0) << "frames held in the encoder";
  EXPECT_EQ(watch.notOnePicture(), 0) << "outputs that are not one whole picture";
  sender.reset();
}

// What the receiver's depayloader makes of the packets: one access unit per
// frame, key frames included (their SPS and PPS with them), however many
// slices the picture has.
TEST_P(SendPathTest, ReceiverRebuildsOneAccessUnitPerFrame) {
  const SendCase c = GetParam();
  if (std::strcmp(c.codec, "H264") != 0) GTEST_SKIP() << "H.264 only";
  AccessUnitSink sink;
  auto sender = makeSender(sink, c, {}, 1280, 720);
  ASSERT_TRUE(sender);
  ASSERT_TRUE(sink.waitUnits(10));
  askForKeyFrame(sink);
  ASSERT_TRUE(sink.waitUnits(45));
  sender.reset();
  expectWholeUnits(sink.units());
}

// A source replaced on the same m-line goes on with the same SSRC and the
// next sequence number, whatever the chain after the payloader.
TEST_P(SendPathTest, ReplacedSourceContinuesTheSequence) {
  const SendCase c = GetParam();
  PacketSink sink;
  const SendContinuity first{0x1234abcdu, 5000, 40000};
  auto sender = makeSender(sink, c, first);
  ASSERT_TRUE(sender);
  ASSERT_TRUE(sink.waitPackets(20));
  sender->detach();
  const size_t before = sink.packets().size();
  const int next = sender->nextSeqnum();
  ASSERT_GE(next, 0);
  const uint16_t lastArrived = sink.packets().back().first;
  // Packets counted but refused by the unlinked pad may leave a gap, never a repeat.
  EXPECT_LT(uint16_t(next - 1 - lastArrived), 4) << "next " << next << " after " << lastArrived;
  sender.reset();

  auto replacement = makeSender(sink, c, {first.ssrc, first.timestampOffset, next});
  ASSERT_TRUE(replacement);
  ASSERT_TRUE(sink.waitPackets(before + 5));
  auto packets = sink.packets();
  EXPECT_EQ(packets[before].first, next) << "the replacement's first packet";
  EXPECT_EQ(packets[before].second, first.ssrc);
  for (size_t i = before + 1; i < packets.size(); ++i) EXPECT_EQ(packets[i].first, uint16_t(packets[i - 1].first + 1));
}

INSTANTIATE_TEST_SUITE_P(Senders, SendPathTest,
                         ::testing::Values(SendCase{"H264", "x264enc", "42e01f"}, SendCase{"H264", "x264enc", ""},
                                           SendCase{"H264", "openh264enc", "42e01f"}, SendCase{"VP8", "vp8enc", ""},
                                           SendCase{"OPUS", "opusenc", ""}),
                         [](const auto& info) {
                           std::string name = std::string(info.param.codec) + "_" + info.param.encoder;
                           return *info.param.profileLevelId ? name + "_pinned" : name;
                         });

// Nothing in webrtcbin waits for the clock before a packet leaves: in a live
// pipeline a clock sync there holds each one up to a frame and more.
TEST(SendClockTest, PacketsLeaveWebrtcbinWithoutWaitingForTheClock) {
  auto factory = makeTestFactory();
  TestPeer sender(*factory), receiver(*factory);
  auto video = sender.pc->addTransceiver(MediaKind::kVideo, {Direction::kSendOnly, {}});
  ASSERT_TRUE(video);
  ASSERT_TRUE(sender.pc->attachVideoSource(video, {}).ok());
  ASSERT_TRUE(TestPeer::negotiate(sender, receiver));
  ASSERT_TRUE(sender.waitConnected());
  auto clockSyncs = allByFactory(sender.pc->webrtcbin(), "clocksync");
  int syncing = 0;
  for (GstElement* element : clockSyncs) {
    gboolean sync = FALSE;
    g_object_get(element, "sync", &sync, nullptr);
    syncing += sync ? 1 : 0;
    gst_object_unref(element);
  }
  if (clockSyncs.empty()) GTEST_SKIP() << "this webrtcbin has no clock sync";
  EXPECT_EQ(syncing, 0);
}

// The emulator's phone sends the same way: its encoder holds no frame, and
// the receiver gets one unit per frame from its packets.
TEST(PhoneEncoderTest, PassesEachFrameOnAsOneAccessUnit) {
  gst_init(nullptr, nullptr);
  AccessUnitSink sink;
  std::string description = "videotestsrc is-live=true ! video/x-raw,format=I420,width=720,height=1280,framerate=30/1 ! " +
                            phoneVideoSendChain("encoder", 2000, 96);
  GError* error = nullptr;
  GstElement* phone = gst_parse_bin_from_description(description.c_str(), TRUE, &error);
  ASSERT_FALSE(error) << error->message;
  GstElement* encoder = gst_bin_get_by_name(GST_BIN(phone), "encoder");
  ASSERT_TRUE(encoder);
  EncoderWatch watch(encoder, true);
  gst_object_unref(encoder);
  gst_bin_add(GST_BIN(sink.pipeline()), phone);
  GstPad* out = gst_element_get_static_pad(phone, "src");
  ASSERT_EQ(gst_pad_link(out, sink.pad()), GST_PAD_LINK_OK);
  gst_object_unref(out);
  gst_element_sync_state_with_parent(phone);
  ASSERT_TRUE(sink.waitUnits(10));
  askForKeyFrame(sink);
  EXPECT_TRUE(watch.waitOutputs(45));
  EXPECT_TRUE(sink.waitUnits(45));
  gst_element_set_state(phone, GST_STATE_NULL);
  EXPECT_LE(watch.mostHeld(), 0) << "frames held in the encoder";
  EXPECT_EQ(watch.notOnePicture(), 0) << "outputs that are not one whole picture";
  expectWholeUnits(sink.units());
}

}  // namespace
}  // namespace rtc::test
