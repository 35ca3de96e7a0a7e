#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "bytertc/VideoFrame.h"
#include "core/media/ScaledArgb.h"
#include "corvane/VideoFrame.h"
#include "corvane/VideoRenderSink.h"

namespace corvane {

// Converts the framework's decoded frames of one stream into one pooled ARGB
// frame and hands it to the program's sink; runs a one-shot first-frame
// callback and counts what it drops.
class VideoSinkBytertc : public bytertc::IVideoSink {
 public:
  VideoSinkBytertc() = default;

  bool onFrame(bytertc::IVideoFrame* frame) override;
  int getRenderElapse() override;
  void release() override;
  ~VideoSinkBytertc() override;

  void setVideoRenderSink(VideoRenderSink* sink);
  void setFirstFrameOnceCallback(std::function<void()> callback);
  void resetFirstFrame();
  void logFrameDropSummary();

  // What was dropped since the last summary.
  uint64_t invalidFrames() const { return invalidFrames_.load(); }
  uint64_t conversionFailures() const { return conversionFailures_.load(); }

 private:
  VideoRenderSink* renderSink_ = nullptr;
  std::mutex mutex_;
  std::shared_ptr<VideoFrame> pooled_;
  ScaledArgb scaler_;
  std::function<void()> firstFrameCallback_;
  std::atomic<bool> firstFrameFired_{false};
  uint64_t generation_ = 0;
  std::atomic<uint64_t> invalidFrames_{0};
  std::atomic<uint64_t> conversionFailures_{0};
};

// Writes the frame's picture as ARGB into destination, a frame of the size the
// frame reports, writing no more rows or columns than both hold; with a scaler,
// an I420 picture goes into a smaller destination scaled to its size. 0 when
// converted; -1 (destination untouched) without a picture or for a layout
// other than NV12 and I420.
int ConvertFromI420(bytertc::IVideoFrame* frame, VideoFrame& destination, ScaledArgb* scaler = nullptr);

}  // namespace corvane
