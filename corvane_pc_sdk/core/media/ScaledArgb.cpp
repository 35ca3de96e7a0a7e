/*
 * Turns an I420 picture into ARGB, shrunk to what the sinks draw so that no more pixels than
 * needed are converted. outputSize works out that size; convert fills a frame of whatever size it
 * is given, scaling through the buffer scaled_ when the picture's size differs.
 */
#include "core/media/ScaledArgb.h"

#include <libyuv.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace corvane {
namespace {

// The share of the source's size a sink draws it at, 1 when it does not say.
double drawScale(const VideoRenderSink* sink, int width, int height) {
  // Zero lets the other sink decide; with no sink at all, outputSize returns the full size.
  if (!sink) return 0;
  const VideoDrawSize drawn = sink->drawSize();
  if (drawn.width <= 0 || drawn.height <= 0) return 1;
  return std::max(double(drawn.width) / width, double(drawn.height) / height);
}

// Rounded, then up to even, so the scaled chroma planes cover whole pixels.
int evenSide(double value, int limit) { return std::min(limit, (static_cast<int>(std::lround(value)) + 1) & ~1); }

}  // namespace

std::pair<int, int> ScaledArgb::outputSize(int width, int height, const VideoRenderSink* main,
                                           const VideoRenderSink* overlay) {
  // The larger share wins, so one picture is big enough for both sinks.
  const double scale = std::max(drawScale(main, width, height), drawScale(overlay, width, height));
  if (scale <= 0 || scale >= 1) return {width, height};
  // A 1920x1080 picture drawn at 481x270 has the scale 481/1920, which gives 481 and 271, made
  // even as 482x272.
  const int scaledWidth = evenSide(width * scale, width);
  const int scaledHeight = evenSide(height * scale, height);
  // Rounding can reach the full side, as 99 of 100 does; the picture then stays unscaled.
  if (scaledWidth >= width || scaledHeight >= height) return {width, height};
  return {scaledWidth, scaledHeight};
}

bool ScaledArgb::convert(const Planes& picture, VideoFrame& frame) {
  const int width = frame.width;
  const int height = frame.height;
  if (frame.format != ARGB || !frame.data[0] || width < 1 || height < 1) return false;
  Planes source = picture;
  if (width != picture.width || height != picture.height) {
    // Chroma sides round up, so an odd width of 5 has 3 chroma columns.
    const int chromaWidth = (width + 1) / 2;
    const size_t lumaSize = static_cast<size_t>(width) * height;
    const size_t chromaSize = static_cast<size_t>(chromaWidth) * ((height + 1) / 2);
    try {
      // The buffer stays between calls, so frames of a steady size need no new allocation.
      scaled_.resize(lumaSize + 2 * chromaSize);
    } catch (const std::bad_alloc&) {
      scaled_ = {};
      return false;
    }
    uint8_t* planes[3] = {scaled_.data(), scaled_.data() + lumaSize, scaled_.data() + lumaSize + chromaSize};
    if (libyuv::I420Scale(picture.data[0], picture.stride[0], picture.data[1], picture.stride[1], picture.data[2],
                          picture.stride[2], picture.width, picture.height, planes[0], width, planes[1], chromaWidth,
                          planes[2], chromaWidth, width, height, libyuv::kFilterBilinear) != 0) {
      return false;
    }
    source = {{planes[0], planes[1], planes[2]}, {width, chromaWidth, chromaWidth}, width, height};
  }
  return libyuv::I420ToARGB(source.data[0], source.stride[0], source.data[1], source.stride[1], source.data[2],
                            source.stride[2], frame.data[0], frame.stride[0], width, height) == 0;
}

}  // namespace corvane
