#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include "rtc/VideoDecoder.h"

namespace rtc::test {
namespace {

struct DecoderCase {
  const char* codec;
  const char* encoder;  // a GStreamer encoder chain producing whole access units
  const char* implementation;
};

// Encodes a few frames of a test picture with GStreamer, one access unit per buffer.
std::vector<EncodedFrame> encode(const DecoderCase& c, int count) {
  std::string description = "videotestsrc num-buffers=" + std::to_string(count) +
                            " ! video/x-raw,format=I420,width=176,height=144 ! " + c.encoder +
                            " ! appsink name=out sync=false";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (error) g_error_free(error);
  std::vector<EncodedFrame> frames;
  if (!pipeline) return frames;
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 5 * GST_SECOND)) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_READ);
    EncodedFrame frame;
    frame.codec = c.codec;
    frame.data.assign(map.data, map.data + map.size);
    frame.keyFrame = !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    gst_buffer_unmap(buffer, &map);
    gst_sample_unref(sample);
    frames.push_back(std::move(frame));
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return frames;
}

class VideoDecoderTest : public ::testing::TestWithParam<DecoderCase> {
 protected:
  static void SetUpTestSuite() { gst_init(nullptr, nullptr); }
};

TEST_P(VideoDecoderTest, DecodesAccessUnitsToI420) {
  const DecoderCase c = GetParam();
  ASSERT_TRUE(VideoDecoderFactory::supports(c.codec));
  auto decoder = VideoDecoderFactory::create(c.codec);
  ASSERT_TRUE(decoder);
  EXPECT_STREQ(decoder->implementation(), c.implementation);
  auto units = encode(c, 10);
  ASSERT_EQ(units.size(), 10u);
  EXPECT_TRUE(units.front().keyFrame);
  int decoded = 0;
  for (const auto& unit : units) {
    auto frame = decoder->decode(unit);
    if (!frame) continue;
    ++decoded;
    EXPECT_EQ(frame->width(), 176);
    EXPECT_EQ(frame->height(), 144);
    EXPECT_EQ(frame->buffer->strideU(), 88);
  }
  EXPECT_EQ(decoded, 10) << "one picture per access unit, none held back";
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, VideoDecoderTest,
    ::testing::Values(
        DecoderCase{"H264", "x264enc tune=zerolatency speed-preset=ultrafast ! video/x-h264,stream-format=byte-stream,alignment=au", "libavcodec"},
        DecoderCase{"H265", "x265enc tune=zerolatency speed-preset=ultrafast ! video/x-h265,stream-format=byte-stream,alignment=au", "libavcodec"},
        DecoderCase{"VP8", "vp8enc deadline=1", "libvpx"},
        DecoderCase{"VP9", "vp9enc deadline=1 lag-in-frames=0", "libvpx"}),
    [](const auto& info) { return std::string(info.param.codec); });

TEST(VideoDecoderFactoryTest, RefusesUnknownCodecs) {
  EXPECT_FALSE(VideoDecoderFactory::supports("AV1"));
  EXPECT_FALSE(VideoDecoderFactory::create("AV1"));
  EXPECT_TRUE(VideoDecoderFactory::supports("h264"));
}

}  // namespace
}  // namespace rtc::test
