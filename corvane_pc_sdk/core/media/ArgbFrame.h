#pragma once

#include <memory>

#include "corvane/VideoFrame.h"

namespace corvane {

// Makes frame an ARGB frame of width x height, reusing it when it already is
// one. False for a side outside 1..4096 or a failed allocation (frame unchanged).
bool ensureArgbFrame(std::shared_ptr<VideoFrame>& frame, int width, int height);

}  // namespace corvane
