#include "CaptureStamp.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace CaptureStamp {
namespace {

// 32 bits of time and 8 check bits, one 16x16 block (a macroblock, so the
// encoder keeps the edges) each, in the second-last macroblock row.
constexpr int kBlock = 16;
constexpr int kBits = 40;
constexpr uint8_t kDark = 16;
constexpr uint8_t kLight = 235;

uint8_t check(uint32_t value)
{
    return static_cast<uint8_t>((value ^ (value >> 8) ^ (value >> 16) ^ (value >> 24) ^ 0xa5) & 0xff);
}

uint64_t word(uint32_t value)
{
    return (uint64_t(value) << 8) | check(value);
}

int topRow(int height)
{
    return (height / kBlock - 2) * kBlock;
}

bool fits(int width, int height)
{
    return width >= kBits * kBlock && height >= 2 * kBlock;
}

// Three levels in turn, one a macroblock row, so no row reads as its neighbour.
uint8_t referenceLevel(int blockRow)
{
    static constexpr uint8_t kLevels[] = {kLight, kDark, 128};
    return kLevels[blockRow % 3];
}

int referenceLeft(int width)
{
    return (width / kBlock - 1) * kBlock;
}

// The mean of a block's middle, away from the edges the encoder blurs.
int blockMean(const uint8_t* luma, int stride, int left, int top)
{
    int sum = 0;
    for (int y = top + 4; y < top + 12; ++y)
        for (int x = left + 4; x < left + 12; ++x)
            sum += luma[static_cast<ptrdiff_t>(y) * stride + x];
    return sum / 64;
}

GstPadProbeReturn stamp(GstPad* pad, GstPadProbeInfo* info, gpointer)
{
    GstCaps* caps = gst_pad_get_current_caps(pad);
    GstVideoInfo video;
    bool known = caps != nullptr && gst_video_info_from_caps(&video, caps);
    if (caps != nullptr)
        gst_caps_unref(caps);
    if (!known || !GST_VIDEO_INFO_IS_YUV(&video) || GST_VIDEO_INFO_N_PLANES(&video) < 2)
        return GST_PAD_PROBE_OK;
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstVideoFrame frame;
    if (gst_video_frame_map(&frame, &video, buffer, GST_MAP_WRITE)) {
        auto* luma = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        const int width = GST_VIDEO_FRAME_WIDTH(&frame), height = GST_VIDEO_FRAME_HEIGHT(&frame);
        drawReference(luma, stride, width, height);
        draw(luma, stride, width, height, now());
        gst_video_frame_unmap(&frame);
    }
    return GST_PAD_PROBE_OK;
}

} // namespace

uint32_t now()
{
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(micros.count());
}

bool draw(uint8_t* luma, int stride, int width, int height, uint32_t micros)
{
    if (!fits(width, height))
        return false;
    const uint64_t bits = word(micros);
    const int top = topRow(height);
    for (int bit = 0; bit < kBits; ++bit) {
        const uint8_t value = ((bits >> (kBits - 1 - bit)) & 1) != 0 ? kLight : kDark;
        for (int y = top; y < top + kBlock; ++y) {
            uint8_t* row = luma + static_cast<ptrdiff_t>(y) * stride + bit * kBlock;
            for (int x = 0; x < kBlock; ++x)
                row[x] = value;
        }
    }
    return true;
}

std::optional<uint32_t> read(const uint8_t* luma, int stride, int width, int height)
{
    if (!fits(width, height))
        return std::nullopt;
    const int top = topRow(height);
    uint64_t bits = 0;
    for (int bit = 0; bit < kBits; ++bit)
        bits = (bits << 1) | (blockMean(luma, stride, bit * kBlock, top) > (kDark + kLight) / 2 ? 1 : 0);
    const auto value = static_cast<uint32_t>(bits >> 8);
    if (static_cast<uint8_t>(bits & 0xff) != check(value))
        return std::nullopt;
    return value;
}

void drawReference(uint8_t* luma, int stride, int width, int height)
{
    if (!fits(width, height))
        return;
    const int left = referenceLeft(width);
    for (int blockRow = 0; blockRow * kBlock < topRow(height); ++blockRow) {
        const uint8_t value = referenceLevel(blockRow);
        for (int y = blockRow * kBlock; y < (blockRow + 1) * kBlock; ++y)
            std::memset(luma + static_cast<ptrdiff_t>(y) * stride + left, value, kBlock);
    }
}

bool referenceIntact(const uint8_t* luma, int stride, int width, int height)
{
    if (!fits(width, height))
        return false;
    constexpr int kTolerance = 40;
    const int left = referenceLeft(width);
    for (int blockRow = 0; blockRow * kBlock < topRow(height); ++blockRow)
        if (std::abs(blockMean(luma, stride, left, blockRow * kBlock) - referenceLevel(blockRow)) > kTolerance)
            return false;
    return true;
}

void stampBuffersOn(GstPad* pad)
{
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &stamp, nullptr, nullptr);
}

} // namespace CaptureStamp
