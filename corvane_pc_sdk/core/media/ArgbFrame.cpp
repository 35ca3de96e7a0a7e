/*
 * Keeps one ARGB frame for repeated use and allocates another only when its size or format
 * changes.
 */
#include "core/media/ArgbFrame.h"

#include <new>

namespace corvane {

bool ensureArgbFrame(std::shared_ptr<VideoFrame>& frame, int width, int height) {
  if (width < 1 || width > 4096 || height < 1 || height > 4096) return false;
  if (frame && frame->width == width && frame->height == height && frame->format == ARGB) return true;
  try {
    // Other holders of the old frame keep it; only this pointer moves on.
    frame = std::make_shared<VideoFrame>(width, height, ARGB);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace corvane
