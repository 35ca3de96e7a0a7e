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

bool hasTarget(const VideoRenderSink* sink) {
  auto* state = dynamic_cast<const VideoRenderTargetState*>(sink);
  return !state || state->hasOutputTarget();
}

// The share of the source's size a sink draws it at, 1 when it does not say.
double drawScale(const VideoRenderSink* sink, int width, int height) {
  if (!sink) return 0;
  const VideoDrawSize drawn = sink->drawSize();
  if (drawn.width <= 0 || drawn.height <= 0) return 1;
  return std::max(double(drawn.width) / width, double(drawn.height) / height);
}

// Rounded, then up to even, so the scaled chroma planes cover whole pixels.
int evenSide(double value, int limit) { return std::min(limit, (static_cast<int>(std::lround(value)) + 1) & ~1); }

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
  if (!firstFrameSeen_.exchange(true) && onFirstFrame) onFirstFrame(width, height, label);
  if (onNextFrame) {
    auto next = std::move(onNextFrame);
    onNextFrame = nullptr;
    next();
  }
  if (retainLastFrame_ && validSize(width, height)) retainCopy(frame, nowMs);

  const bool main = wants(renderSink_);
  const bool overlay = wants(overlaySink_);
  if (!main && !overlay) return;
  if (!validSize(width, height)) {
    warn("VideoSinkWebrtc::OnFrame invalid frame size {}x{}, dropped", width, height);
    return;
  }
  const auto [outWidth, outHeight] =
      outputSize(width, height, main ? renderSink_ : nullptr, overlay ? overlaySink_ : nullptr);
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

std::pair<int, int> VideoSinkWebrtc::outputSize(int width, int height, const VideoRenderSink* main,
                                                const VideoRenderSink* overlay) {
  const double scale = std::max(drawScale(main, width, height), drawScale(overlay, width, height));
  if (scale <= 0 || scale >= 1) return {width, height};
  const int scaledWidth = evenSide(width * scale, width);
  const int scaledHeight = evenSide(height * scale, height);
  if (scaledWidth >= width || scaledHeight >= height) return {width, height};
  return {scaledWidth, scaledHeight};
}

// Into renderFrame_ at its size: scaled in I420 first when smaller, so the
// conversion and every copy after it handle only the pixels drawn.
bool VideoSinkWebrtc::convertInto(const rtc::I420Buffer& buffer) {
  ++conversions_;
  const int width = renderFrame_->width;
  const int height = renderFrame_->height;
  const rtc::I420Buffer* source = &buffer;
  if (width != buffer.width() || height != buffer.height()) {
    try {
      if (!scaleBuffer_ || scaleBuffer_->width() != width || scaleBuffer_->height() != height) {
        scaleBuffer_ = std::make_unique<rtc::I420Buffer>(width, height);
      }
    } catch (const std::bad_alloc&) {
      scaleBuffer_.reset();
      return false;
    }
    if (libyuv::I420Scale(buffer.dataY(), buffer.strideY(), buffer.dataU(), buffer.strideU(), buffer.dataV(),
                          buffer.strideV(), buffer.width(), buffer.height(), scaleBuffer_->dataY(),
                          scaleBuffer_->strideY(), scaleBuffer_->dataU(), scaleBuffer_->strideU(),
                          scaleBuffer_->dataV(), scaleBuffer_->strideV(), width, height, libyuv::kFilterBilinear) != 0) {
      return false;
    }
    source = scaleBuffer_.get();
  }
  return libyuv::I420ToARGB(source->dataY(), source->strideY(), source->dataU(), source->strideU(), source->dataV(),
                            source->strideV(), renderFrame_->data[0], renderFrame_->stride[0], width, height) == 0;
}

void VideoSinkWebrtc::setVideoRenderSink(VideoRenderSink* sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  renderSink_ = sink;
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

bool VideoSinkWebrtc::hasRenderer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (renderSink_ && hasTarget(renderSink_)) return true;
  return overlaySink_ && hasTarget(overlaySink_);
}

}  // namespace corvane
