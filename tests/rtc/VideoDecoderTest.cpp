/*
 * Checks the video decoders against streams that GStreamer encodes on the spot. A parameterized
 * suite runs each codec through the same two tests: one picture per access unit, and pictures that
 * stay unchanged while they are held. Separate tests damage a unit on purpose and expect no
 * picture from it or from a frame that builds on it. They all get their input from encode(), which
 * needs gst_init to have run and returns fewer units than asked when the pipeline fails, so
 * callers check the count before they index.
 */
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rtc/VideoDecoder.h"

namespace rtc::test {
namespace {

struct DecoderCase {
  const char* codec;
  const char* encoder;  // a GStreamer encoder chain producing whole access units
  const char* implementation;
};

// GoogleTest finds this function by its name and argument type and uses it to print the parameter
// in failure messages.
void PrintTo(const DecoderCase& c, std::ostream* os) {
  *os << c.codec << " encoded by '" << c.encoder << "', decoded by " << c.implementation;
}

// Encodes a few frames of a test picture with GStreamer, one access unit per buffer.
std::vector<EncodedFrame> encode(const DecoderCase& c, int count, const std::string& pattern = "smpte") {
  // A small picture keeps encoding quick, and sync=false lets the sink hand out buffers as fast as
  // they are made instead of at the frame rate.
  std::string description = "videotestsrc num-buffers=" + std::to_string(count) + " pattern=" + pattern +
                            " ! video/x-raw,format=I420,width=176,height=144 ! " + c.encoder +
                            " ! appsink name=out sync=false";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  // A parse can set an error and still return a pipeline, so the error is freed on its own and
  // only a null pipeline ends the function.
  if (error) g_error_free(error);
  std::vector<EncodedFrame> frames;
  if (!pipeline) return frames;
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  // The pull gives null at the end of the stream or after 5 s without a sample, so a stalled
  // encoder ends the loop with a short list instead of hanging the test.
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 5 * GST_SECOND)) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_READ);
    EncodedFrame frame;
    frame.codec = c.codec;
    // The bytes are copied because the mapping ends below and the sample is released with it.
    frame.data.assign(map.data, map.data + map.size);
    // GStreamer marks the units that depend on others, so a key frame is known by the absence of
    // the delta flag.
    frame.keyFrame = !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    gst_buffer_unmap(buffer, &map);
    gst_sample_unref(sample);
    frames.push_back(std::move(frame));
  }
  // The pipeline must be stopped before its last reference goes. The sink needs its own unref
  // because gst_bin_get_by_name returned a new reference.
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
  // Stops here on a short list, since front() on an empty vector is undefined.
  ASSERT_EQ(units.size(), 10u);
  EXPECT_TRUE(units.front().keyFrame);
  int decoded = 0;
  for (const auto& unit : units) {
    auto frame = decoder->decode(unit);
    // A missing picture is not reported here but shows up in the total after the loop.
    if (!frame) continue;
    ++decoded;
    EXPECT_EQ(frame->width(), 176);
    EXPECT_EQ(frame->height(), 144);
    EXPECT_GE(frame->buffer->strideU(), 88) << "chroma rows hold the picture's half width";
  }
  EXPECT_EQ(decoded, 10) << "one picture per access unit, none held back";
}

// The rows of a picture's three planes, as they were when read.
std::vector<uint8_t> rowsOf(const I420Buffer& b) {
  // Copies only the visible width of each row, since the padding up to the stride has no defined
  // content. Chroma sizes round up for odd pictures. At 176x144 this gives 25344 luma bytes and
  // twice 88 x 72 = 6336 chroma bytes, 38016 in all.
  std::vector<uint8_t> rows;
  const auto plane = [&rows](const uint8_t* data, int stride, int width, int height) {
    for (int row = 0; row < height; ++row) rows.insert(rows.end(), data + row * stride, data + row * stride + width);
  };
  plane(b.dataY(), b.strideY(), b.width(), b.height());
  plane(b.dataU(), b.strideU(), (b.width() + 1) / 2, (b.height() + 1) / 2);
  plane(b.dataV(), b.strideV(), (b.width() + 1) / 2, (b.height() + 1) / 2);
  return rows;
}

// Pictures a sink still holds keep what they showed while the decoder goes on
// decoding, and after it is gone: it writes no plane a picture shares.
TEST_P(VideoDecoderTest, HeldPicturesKeepTheirPixelsWhileDecodingGoesOn) {
  const DecoderCase c = GetParam();
  auto decoder = VideoDecoderFactory::create(c.codec);
  ASSERT_TRUE(decoder);
  auto units = encode(c, 10, "ball");
  ASSERT_EQ(units.size(), 10u);
  // Each entry pairs the shared buffer with a copy of its pixels taken right after decoding, the
  // reference for the comparison at the end.
  std::vector<std::pair<std::shared_ptr<const I420Buffer>, std::vector<uint8_t>>> held;
  for (const auto& unit : units) {
    if (auto frame = decoder->decode(unit)) held.emplace_back(frame->buffer, rowsOf(*frame->buffer));
  }
  ASSERT_EQ(held.size(), 10u);
  // With identical pictures an overwritten plane would go unnoticed, so the test first makes sure
  // that the content changes.
  EXPECT_NE(held.front().second, held.back().second) << "the ball moves, so the pictures differ";
  // Destroying the decoder before the comparison shows that the held buffers do not depend on its
  // lifetime.
  decoder.reset();
  for (size_t i = 0; i < held.size(); ++i) {
    EXPECT_TRUE(rowsOf(*held[i].first) == held[i].second) << "picture " << i << " changed after it was decoded";
  }
}

// The encoder settings avoid delay and lookahead, which the count of one picture per unit relies
// on. H264 and H265 are also forced into byte-stream form with one access unit per buffer. The
// codec name becomes part of the test name, so it must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Codecs, VideoDecoderTest,
    ::testing::Values(
        DecoderCase{"H264", "x264enc tune=zerolatency speed-preset=ultrafast ! video/x-h264,stream-format=byte-stream,alignment=au", "libavcodec"},
        DecoderCase{"H265", "x265enc tune=zerolatency speed-preset=ultrafast ! video/x-h265,stream-format=byte-stream,alignment=au", "libavcodec"},
        DecoderCase{"VP8", "vp8enc deadline=1", "libvpx"},
        DecoderCase{"VP9", "vp9enc deadline=1 lag-in-frames=0", "libvpx"}),
    [](const auto& info) { return std::string(info.param.codec); });

// The byte ranges of an H.264 Annex B unit's NAL units, start codes included.
std::vector<std::pair<size_t, size_t>> nalUnits(const std::vector<uint8_t>& data) {
  std::vector<size_t> starts;
  // Looks for 00 00 01 and takes in a zero just before it, which makes a four-byte start code. For
  // 00 00 00 01 65 00 00 01 41 the starts are 0 and 5, giving the ranges 0 to 5 and 5 to 9. Data
  // without a start code gives no ranges.
  for (size_t i = 0; i + 3 <= data.size(); ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) starts.push_back(i > 0 && data[i - 1] == 0 ? i - 1 : i);
  std::vector<std::pair<size_t, size_t>> units;
  for (size_t k = 0; k < starts.size(); ++k) units.emplace_back(starts[k], k + 1 < starts.size() ? starts[k + 1] : data.size());
  return units;
}

// A picture that lost one of its slices, or whose reference was lost, decodes
// with parts concealed: the decoder gives no picture for it rather than a
// damaged one, and the next key frame decodes again.
TEST(DamagedPictureTest, SlicedH264PictureMissingASliceGivesNoPicture) {
  gst_init(nullptr, nullptr);
  DecoderCase sliced{"H264",
                     "x264enc tune=zerolatency speed-preset=ultrafast sliced-threads=true threads=4 key-int-max=5 "
                     "! video/x-h264,stream-format=byte-stream,alignment=au",
                     "libavcodec"};
  auto units = encode(sliced, 10);
  ASSERT_EQ(units.size(), 10u);
  // The indexes used below rest on this pattern: unit 2 must be a delta to be damaged, and unit 5
  // a key frame to recover with.
  ASSERT_TRUE(units[0].keyFrame && units[5].keyFrame && !units[2].keyFrame) << "a key frame every five";
  auto slices = nalUnits(units[2].data);
  ASSERT_GE(slices.size(), 2u) << "the encoder cut the picture into slices";
  EncodedFrame cut = units[2];
  // Cuts from the start code of the last NAL unit to the end; the check for at least two units
  // guarantees that something remains to be decoded.
  cut.data.erase(cut.data.begin() + static_cast<long>(slices.back().first), cut.data.end());

  auto decoder = VideoDecoderFactory::create("H264");
  ASSERT_TRUE(decoder);
  EXPECT_TRUE(decoder->decode(units[0]));
  EXPECT_TRUE(decoder->decode(units[1]));
  EXPECT_FALSE(decoder->decode(cut)) << "a picture missing its last slice was given out as whole";
  // Units 3 and 4 are left out on purpose, so the decoder goes from the damaged picture straight
  // to a frame that needs no reference.
  EXPECT_TRUE(decoder->decode(units[5])) << "the next key frame decodes";
}

TEST(DamagedPictureTest, Vp8FrameWhoseReferenceWasLostGivesNoPicture) {
  gst_init(nullptr, nullptr);
  DecoderCase vp8{"VP8", "vp8enc deadline=1 keyframe-max-dist=5 error-resilient=0", "libvpx"};
  auto units = encode(vp8, 10);
  ASSERT_EQ(units.size(), 10u);
  auto decoder = VideoDecoderFactory::create("VP8");
  ASSERT_TRUE(decoder);
  EXPECT_TRUE(decoder->decode(units[0]));
  // Frame 1 lost: frame 2 refers to a picture the decoder never had.
  EncodedFrame truncated = units[1];
  // The decoder is given the first half of frame 1, so what it holds as a reference for frame 2 is
  // incomplete at best.
  truncated.data.resize(truncated.data.size() / 2);
  // The result is ignored because the test makes no demand on the cut frame itself, only on the
  // one after it.
  decoder->decode(truncated);
  EXPECT_FALSE(decoder->decode(units[2])) << "a frame built on a damaged reference was given out as whole";
}

TEST(VideoDecoderFactoryTest, RefusesUnknownCodecs) {
  EXPECT_FALSE(VideoDecoderFactory::supports("AV1"));
  EXPECT_FALSE(VideoDecoderFactory::create("AV1"));
  // Codec names are accepted in lower case too.
  EXPECT_TRUE(VideoDecoderFactory::supports("h264"));
}

}  // namespace
}  // namespace rtc::test
