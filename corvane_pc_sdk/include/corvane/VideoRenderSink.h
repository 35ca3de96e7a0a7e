#pragma once

#include "corvane/Export.h"
#include "corvane/VideoFrame.h"

#include <memory>

namespace corvane {

// Pixels a sink draws its pictures at; 0 x 0 when it does not say.
struct VideoDrawSize {
  int width = 0;
  int height = 0;
};

// The program's frame sink. Calls come on the producer's delivery thread (the
// replay on the thread that attaches the sink); they return quickly, never
// block on the user-interface thread and never call back into the producer.
class CORVANE_API VideoRenderSink {
 public:
  virtual ~VideoRenderSink() = default;
  virtual void onFrame(std::shared_ptr<VideoFrame>& frame) = 0;
  // True when the sink would rather skip the next frame; it is then neither
  // converted nor delivered to this sink.
  virtual bool preferDropFrame() const { return false; }
  // An earlier frame shown again when the sink is attached; not a new frame.
  virtual void onReplayFrame(std::shared_ptr<VideoFrame>& frame) { onFrame(frame); }
  // Where the sink draws pictures smaller than they come, a producer may scale
  // frames down to this size (their shape kept) instead of handing over pixels
  // that would be thrown away. Any thread; never blocks.
  virtual VideoDrawSize drawSize() const { return {}; }
};

// Optional second interface of a sink, found by cross cast: a sink without it
// counts as always having a target.
class CORVANE_API VideoRenderTargetState {
 public:
  virtual ~VideoRenderTargetState() = default;
  virtual bool hasOutputTarget() const = 0;
};

}  // namespace corvane
