#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "core/media/ScaledArgb.h"
#include "corvane/FirstVideoPaint.h"
#include "corvane/VideoFrame.h"
#include "corvane/VideoRenderSink.h"
#include "rtc/VideoFrame.h"

namespace corvane {

// Turns the decoded frames of a remote video track into ARGB frames for the
// program's render sinks: counts them, keeps a copy of the last one when asked
// (a sink attached within 5 s is shown it at once), converts only when some
// sink wants the frame, into one pooled frame (scaled down to what the sinks
// draw when they all draw it smaller), and hands it to the main and the
// overlay sink. One lock serialises frames, replay and the setters; the
// sinks are called with it held and must not call back into this object.
class VideoSinkWebrtc : public rtc::VideoSink {
 public:
  using Clock = std::function<int64_t()>;  // steady milliseconds
  static constexpr int64_t kReplayWindowMs = 5000;
  static constexpr int kMaxSide = 4096;

  explicit VideoSinkWebrtc(Clock clock = {});
  ~VideoSinkWebrtc() override;

  // The WebRTC layer's delivery; forwards to OnFrame.
  void onFrame(const rtc::VideoFrame& frame) final { OnFrame(frame); }
  virtual void OnFrame(const rtc::VideoFrame& frame);
  // True when the delivered count grew; never throws.
  bool deliverFrame(const rtc::VideoFrame& frame, std::string_view label);

  void setVideoRenderSink(VideoRenderSink* sink);
  void setOverlayRenderSink(VideoRenderSink* sink);
  void setRetainLastFrame(bool retain);
  bool hasRenderer() const;

  void setFirstPaint(std::shared_ptr<FirstVideoPaint> token) { std::atomic_store(&firstPaint_, std::move(token)); }
  std::shared_ptr<FirstVideoPaint> firstPaint() const { return std::atomic_load(&firstPaint_); }

  // The next frame calls onFirstFrame again.
  void clearFirstFrameMark() { firstFrameSeen_ = false; }
  // Under the sink's lock, so a frame under way sees the old or the new one whole.
  void setOnFirstFrame(std::function<void(int, int, std::string_view)> callback);
  void setOnNextFrame(std::function<void()> callback);
  // Steady ms of the last frame processed, 0 before the first.
  int64_t lastFrameAtMs() const { return lastFrameAtMs_.load(); }

  uint64_t framesReceived() const { return framesReceived_.load(); }
  uint64_t framesDelivered() const { return framesDelivered_.load(); }
  // Pixel conversions made so far (zero while no sink wants frames).
  uint64_t conversions() const { return conversions_.load(); }

  // Set by the owners before frames flow.
  std::function<void(int width, int height, std::string_view label)> onFirstFrame;
  std::function<void()> onNextFrame;

 protected:
  void processFrame(const rtc::VideoFrame& frame, std::string_view label);

 private:
  int64_t now() const;
  void retainCopy(const rtc::VideoFrame& frame, int64_t nowMs);
  // Into renderFrame_ at its size (see ScaledArgb).
  bool convertInto(const rtc::I420Buffer& buffer);
  static bool wants(VideoRenderSink* sink);

  const Clock clock_;
  bool retainLastFrame_ = false;
  std::shared_ptr<rtc::I420Buffer> copyBuffer_;
  ScaledArgb scaler_;
  std::optional<rtc::VideoFrame> retainedFrame_;
  int64_t retainedAtMs_ = 0;
  VideoRenderSink* renderSink_ = nullptr;
  VideoRenderSink* overlaySink_ = nullptr;
  mutable std::mutex mutex_;
  std::shared_ptr<VideoFrame> renderFrame_;
  std::shared_ptr<FirstVideoPaint> firstPaint_;
  std::atomic<bool> firstFrameSeen_{false};
  std::atomic<int64_t> lastFrameAtMs_{0};
  std::atomic<uint64_t> framesReceived_{0};
  std::atomic<uint64_t> framesDelivered_{0};
  std::atomic<uint64_t> conversions_{0};
  std::atomic<int64_t> lastDeliveredAtMs_{0};
};

}  // namespace corvane
