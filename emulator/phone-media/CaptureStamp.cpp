/*
 * Writes and reads checkable marks in a luma plane. A 32-bit value gains eight check bits and
 * becomes 40 dark or light blocks; the reader averages each block's middle, thresholds it and
 * recomputes the check. Both directions derive the layout from width and height alone, so a
 * picture must be read at the size it was drawn. For live video, a pad probe passes each mapped
 * buffer to stampPicture with a running count.
 */
#include "CaptureStamp.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace CaptureStamp {
namespace {

// 32 bits of value and 8 check bits, one block each.
constexpr int kBits = 40;
// The black and white levels of 8-bit limited-range video; readWord splits them at (16 + 235) / 2
// = 125.
constexpr uint8_t kDark = 16;
constexpr uint8_t kLight = 235;

// A macroblock, so the encoder keeps the edges, where 40 of them fit across.
int blockSize(int width)
{
    // Widths from 640 give 16, from 320 give 8 and smaller ones 4, so fits refuses widths below
    // 160.
    if (width >= kBits * 16)
        return 16;
    return width >= kBits * 8 ? 8 : 4;
}

uint8_t check(uint32_t value)
{
    // The constant makes uniform rows fail: value 0 needs check bits 0xa5, so an all-dark row is
    // rejected, and so is an all-light one.
    return static_cast<uint8_t>((value ^ (value >> 8) ^ (value >> 16) ^ (value >> 24) ^ 0xa5) & 0xff);
}

uint64_t word(uint32_t value)
{
    return (uint64_t(value) << 8) | check(value);
}

// The time in the second-last block row, the frame mark in the one above.
int timeRow(int height, int block)
{
    // Division drops a partial bottom row: height 1080 with block 16 has 67 whole rows, so the
    // time starts at 65 * 16 = 1040 and the frame mark at 1024.
    return (height / block - 2) * block;
}

int frameRow(int height, int block)
{
    return timeRow(height, block) - block;
}

bool fits(int width, int height)
{
    const int block = blockSize(width);
    // Four block rows are the least that hold one reference block, the frame mark, the time and
    // the spare row below.
    return width >= kBits * block && height >= 4 * block;
}

// Three levels in turn, one a block row, so no row reads as its neighbour.
uint8_t referenceLevel(int blockRow)
{
    static constexpr uint8_t kLevels[] = {kLight, kDark, 128};
    return kLevels[blockRow % 3];
}

// The mean of a block's middle, away from the edges the encoder blurs.
int blockMean(const uint8_t* luma, int stride, int left, int top, int block)
{
    // Block 16 averages its middle 8 x 8 pixels and block 4 its middle 2 x 2, so count is never
    // zero here.
    const int margin = block / 4;
    int sum = 0, count = 0;
    for (int y = top + margin; y < top + block - margin; ++y)
        for (int x = left + margin; x < left + block - margin; ++x, ++count)
            sum += luma[static_cast<ptrdiff_t>(y) * stride + x];
    return sum / count;
}

void fillBlock(uint8_t* luma, int stride, int left, int top, int block, uint8_t value)
{
    for (int y = top; y < top + block; ++y)
        std::memset(luma + static_cast<ptrdiff_t>(y) * stride + left, value, block);
}

void drawWord(uint8_t* luma, int stride, int width, int top, uint32_t value)
{
    const int block = blockSize(width);
    const uint64_t bits = word(value);
    // The highest bit goes leftmost, which puts the check bits in the last eight blocks; readWord
    // shifts them in in the same order.
    for (int bit = 0; bit < kBits; ++bit)
        fillBlock(luma, stride, bit * block, top, block, ((bits >> (kBits - 1 - bit)) & 1) != 0 ? kLight : kDark);
}

std::optional<uint32_t> readWord(const uint8_t* luma, int stride, int width, int top)
{
    const int block = blockSize(width);
    uint64_t bits = 0;
    for (int bit = 0; bit < kBits; ++bit)
        bits = (bits << 1) | (blockMean(luma, stride, bit * block, top, block) > (kDark + kLight) / 2 ? 1 : 0);
    const auto value = static_cast<uint32_t>(bits >> 8);
    if (static_cast<uint8_t>(bits & 0xff) != check(value))
        return std::nullopt;
    return value;
}

// State of one stamped pad, owned by its probe and freed with it.
struct Counter {
    std::atomic<uint32_t> pictures{0};
    uint16_t identity = 0;
};

GstPadProbeReturn stamp(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* counter = static_cast<Counter*>(data);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    GstVideoInfo video;
    bool known = caps != nullptr && gst_video_info_from_caps(&video, caps);
    if (caps != nullptr)
        gst_caps_unref(caps);
    // Pictures without known caps, or not in a YUV format with separate planes, pass on unmarked,
    // because plane 0 must hold luma alone.
    if (!known || !GST_VIDEO_INFO_IS_YUV(&video) || GST_VIDEO_INFO_N_PLANES(&video) < 2)
        return GST_PAD_PROBE_OK;
    // This consumes the old reference and may return a copy, so the probe info has to be pointed
    // at the result before the buffer travels on.
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstVideoFrame frame;
    if (gst_video_frame_map(&frame, &video, buffer, GST_MAP_WRITE)) {
        // The count rises before use, so the first picture is number 1.
        stampPicture(static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                     GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), GST_VIDEO_FRAME_WIDTH(&frame),
                     GST_VIDEO_FRAME_HEIGHT(&frame), ++counter->pictures, counter->identity);
        gst_video_frame_unmap(&frame);
    }
    return GST_PAD_PROBE_OK;
}

} // namespace

uint32_t now()
{
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // The kept 32 bits wrap after about 71.6 minutes; an unsigned 32-bit subtraction still gives
    // the right age across one wrap.
    return static_cast<uint32_t>(micros.count());
}

uint16_t identityOf(const std::string& padCode)
{
    // FNV-1a; the tests compute the same in Python.
    uint32_t hash = 2166136261u;
    for (unsigned char c : padCode)
        hash = (hash ^ c) * 16777619u;
    // With only 16 bits kept, two different codes can share an identity.
    return static_cast<uint16_t>(hash & 0xffff);
}

bool draw(uint8_t* luma, int stride, int width, int height, uint32_t micros)
{
    if (!fits(width, height))
        return false;
    drawWord(luma, stride, width, timeRow(height, blockSize(width)), micros);
    return true;
}

bool stampPicture(uint8_t* luma, int stride, int width, int height, uint32_t number, uint16_t identity)
{
    if (!fits(width, height))
        return false;
    drawReference(luma, stride, width, height);
    // The number takes the high half and the identity the low one, as readFrame splits them;
    // picture 65537 is marked as 1.
    drawWord(luma, stride, width, frameRow(height, blockSize(width)), ((number & 0xffff) << 16) | identity);
    return draw(luma, stride, width, height, now());
}

std::optional<uint32_t> read(const uint8_t* luma, int stride, int width, int height)
{
    if (!fits(width, height))
        return std::nullopt;
    return readWord(luma, stride, width, timeRow(height, blockSize(width)));
}

std::optional<FrameMark> readFrame(const uint8_t* luma, int stride, int width, int height)
{
    if (!fits(width, height))
        return std::nullopt;
    auto value = readWord(luma, stride, width, frameRow(height, blockSize(width)));
    if (!value)
        return std::nullopt;
    return FrameMark{static_cast<uint16_t>(*value >> 16), static_cast<uint16_t>(*value & 0xffff)};
}

void drawReference(uint8_t* luma, int stride, int width, int height)
{
    if (!fits(width, height))
        return;
    const int block = blockSize(width);
    const int left = (width / block - 1) * block;
    // The column stops where the frame mark's row begins. At 1280 x 720 it covers block rows 0 to
    // 41 at x = 1264.
    for (int blockRow = 0; (blockRow + 1) * block <= frameRow(height, block); ++blockRow)
        fillBlock(luma, stride, left, blockRow * block, block, referenceLevel(blockRow));
}

bool referenceIntact(const uint8_t* luma, int stride, int width, int height)
{
    if (!fits(width, height))
        return false;
    // The closest two levels, 128 and 235, lie 107 apart, so a block within 40 of its level cannot
    // be mistaken for another and a picture shifted by one block row fails.
    constexpr int kTolerance = 40;
    const int block = blockSize(width);
    const int left = (width / block - 1) * block;
    for (int blockRow = 0; (blockRow + 1) * block <= frameRow(height, block); ++blockRow)
        if (std::abs(blockMean(luma, stride, left, blockRow * block, block) - referenceLevel(blockRow)) > kTolerance)
            return false;
    return true;
}

void stampBuffersOn(GstPad* pad, uint16_t identity)
{
    auto* counter = new Counter();
    counter->identity = identity;
    // The probe takes ownership of the counter, and GStreamer calls the deleter when the probe
    // goes away.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &stamp, counter,
                      [](gpointer data) { delete static_cast<Counter*>(data); });
}

} // namespace CaptureStamp
