/*
 * Receives decoded I420 frames and hands them on as ARGB to at most two sinks. A frame passes its
 * stages under one lock in a fixed order: the callbacks, the retained copy, the check whether a
 * sink wants it, then conversion into the shared renderFrame_ and delivery. The counters are
 * atomics, so their getters need no lock. Attaching a main sink can replay the retained copy
 * through the same conversion.
 */
#include "core/media/VideoSinkWebrtc.h"

#include <libyuv.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>

#include "core/media/ArgbFrame.h"
#include "core/engine/Log.h"

namespace corvane {
namespace {

bool validSize(int width, int height) {
  return width >= 1 && width <= VideoSinkWebrtc::kMaxSide && height >= 1 && height <= VideoSinkWebrtc::kMaxSide;
}

// A sink that does not implement VideoRenderTargetState cannot say whether it has a target, so it
// counts as having one. A null sink would also give true here, which is why callers test the
// pointer first.
bool hasTarget(const VideoRenderSink* sink) {
  auto* state = dynamic_cast<const VideoRenderTargetState*>(sink);
  return !state || state->hasOutputTarget();
}

}  // namespace

VideoSinkWebrtc::VideoSinkWebrtc(Clock clock) : clock_(std::move(clock)) {}

VideoSinkWebrtc::~VideoSinkWebrtc() = default;

int64_t VideoSinkWebrtc::now() const {
  if (clock_) return clock_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void VideoSinkWebrtc::OnFrame(const rtc::VideoFrame& frame) { processFrame(frame, {}); }

bool VideoSinkWebrtc::deliverFrame(const rtc::VideoFrame& frame, std::string_view label) {
  try {
    const uint64_t before = framesDelivered_.load();
    processFrame(frame, label);
    return framesDelivered_.load() > before;
  } catch (...) {
    return false;
  }
}

bool VideoSinkWebrtc::wants(VideoRenderSink* sink) { return sink && hasTarget(sink) && !sink->preferDropFrame(); }

void VideoSinkWebrtc::processFrame(const rtc::VideoFrame& frame, std::string_view label) {
  const int64_t nowMs = now();
  ++framesReceived_;
  lastFrameAtMs_ = nowMs;
  std::lock_guard<std::mutex> lock(mutex_);
  const int width = frame.width();
  const int height = frame.height();
  // exchange marks the first frame even when no callback is set, so a callback installed later
  // stays silent until clearFirstFrameMark.
  if (!firstFrameSeen_.exchange(true) && onFirstFrame) onFirstFrame(width, height, label);
  if (onNextFrame) {
    // One-shot: the member is emptied before the call, because a moved-from std::function has no
    // specified content. The call runs with mutex_ held, so the callback must not use
    // setOnNextFrame.
    auto next = std::move(onNextFrame);
    onNextFrame = nullptr;
    next();
  }
  // Copying comes before the sink check, so a frame that arrives while no sink is attached can
  // still be replayed to a later one.
  if (retainLastFrame_ && validSize(width, height)) retainCopy(frame, nowMs);

  const bool main = wants(renderSink_);
  const bool overlay = wants(overlaySink_);
  if (!main && !overlay) return;
  if (!validSize(width, height)) {
    warn("VideoSinkWebrtc::OnFrame invalid frame size {}x{}, dropped", width, height);
    return;
  }
  // A sink that does not want this frame is passed as null, so its draw size has no say in the
  // scaling.
  const auto [outWidth, outHeight] =
      ScaledArgb::outputSize(width, height, main ? renderSink_ : nullptr, overlay ? overlaySink_ : nullptr);
  if (!frame.buffer || !ensureArgbFrame(renderFrame_, outWidth, outHeight) || !convertInto(*frame.buffer)) return;
  auto token = std::atomic_load(&firstPaint_);
  renderFrame_->firstPaint = token && !token->painted.load() ? token : nullptr;
  if (main) renderSink_->onFrame(renderFrame_);
  if (overlay) overlaySink_->onFrame(renderFrame_);
  ++framesDelivered_;
  lastDeliveredAtMs_ = nowMs;
}

void VideoSinkWebrtc::retainCopy(const rtc::VideoFrame& frame, int64_t nowMs) {
  if (!frame.buffer) return;
  const rtc::I420Buffer& source = *frame.buffer;
  try {
    // The copy's memory is reused while the size stays the same. retainedFrame_ shares
    // copyBuffer_, so both go together on a size change or a failed allocation.
    if (!copyBuffer_ || copyBuffer_->width() != source.width() || copyBuffer_->height() != source.height()) {
      retainedFrame_.reset();
      copyBuffer_.reset();
      copyBuffer_ = std::make_shared<rtc::I420Buffer>(source.width(), source.height());
    }
  } catch (const std::bad_alloc&) {
    retainedFrame_.reset();
    copyBuffer_.reset();
    return;
  }
  libyuv::I420Copy(source.dataY(), source.strideY(), source.dataU(), source.strideU(), source.dataV(),
                   source.strideV(), copyBuffer_->dataY(), copyBuffer_->strideY(), copyBuffer_->dataU(),
                   copyBuffer_->strideU(), copyBuffer_->dataV(), copyBuffer_->strideV(), source.width(),
                   source.height());
  rtc::VideoFrame retained;
  retained.buffer = copyBuffer_;
  retained.rotation = frame.rotation;
  retained.timestampUs = frame.timestampUs;
  retained.rtpTimestamp = frame.rtpTimestamp;
  retainedFrame_ = retained;
  retainedAtMs_ = nowMs;
}

bool VideoSinkWebrtc::convertInto(const rtc::I420Buffer& buffer) {
  ++conversions_;
  const ScaledArgb::Planes picture{{buffer.dataY(), buffer.dataU(), buffer.dataV()},
                                   {buffer.strideY(), buffer.strideU(), buffer.strideV()},
                                   buffer.width(),
                                   buffer.height()};
  return scaler_.convert(picture, *renderFrame_);
}

void VideoSinkWebrtc::setVideoRenderSink(VideoRenderSink* sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  renderSink_ = sink;
  // A copy exactly 5000 ms old still qualifies, one of 5001 ms does not. The replay is converted
  // at the picture's full size rather than the sink's draw size, carries no first-paint token and
  // leaves framesDelivered_ alone.
  if (sink && retainedFrame_ && now() - retainedAtMs_ <= kReplayWindowMs) {
    const rtc::I420Buffer& buffer = *retainedFrame_->buffer;
    if (ensureArgbFrame(renderFrame_, buffer.width(), buffer.height()) && convertInto(buffer)) {
      renderFrame_->firstPaint = nullptr;
      sink->onReplayFrame(renderFrame_);
    }
  }
  if (!sink && !overlaySink_) renderFrame_.reset();
}

void VideoSinkWebrtc::setOnFirstFrame(std::function<void(int, int, std::string_view)> callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  onFirstFrame = std::move(callback);
}

void VideoSinkWebrtc::setOnNextFrame(std::function<void()> callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  onNextFrame = std::move(callback);
}

void VideoSinkWebrtc::setOverlayRenderSink(VideoRenderSink* sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  overlaySink_ = sink;
  if (!renderSink_ && !overlaySink_) renderFrame_.reset();
}

void VideoSinkWebrtc::setRetainLastFrame(bool retain) {
  std::lock_guard<std::mutex> lock(mutex_);
  retainLastFrame_ = retain;
  if (!retain) {
    retainedFrame_.reset();
    copyBuffer_.reset();
  }
}

// Unlike wants, this ignores preferDropFrame: a sink that is skipping frames for now still counts
// as a renderer.
bool VideoSinkWebrtc::hasRenderer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (renderSink_ && hasTarget(renderSink_)) return true;
  return overlaySink_ && hasTarget(overlaySink_);
}

}  // namespace corvane
