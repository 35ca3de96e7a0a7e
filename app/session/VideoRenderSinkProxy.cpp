#include "VideoRenderSinkProxy.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <cstring>
#include <new>

#include "corvane/Diagnostics.h"

namespace diag = corvane::diagnostics;

namespace {

constexpr uint64_t kFramesReportIntervalMs = 30000;

bool isPowerOfTwo(uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

VideoRenderSinkProxy::VideoRenderSinkProxy(QObject* parent) : QObject(parent) {
  diag::record("proxy_create", this, 0, 0);
}

VideoRenderSinkProxy::~VideoRenderSinkProxy() {
  diag::record("proxy_destroy", this, 0, 0);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pooled_.reset();
    spare_.reset();
  }
  QObject::disconnect(targetWatch_);
  target_.clear();
}

void VideoRenderSinkProxy::onFrame(std::shared_ptr<corvane::VideoFrame>& frame) { acceptFrame(frame, false); }

void VideoRenderSinkProxy::onReplayFrame(std::shared_ptr<corvane::VideoFrame>& frame) { acceptFrame(frame, true); }

bool VideoRenderSinkProxy::preferDropFrame() const { return handOffPending_.load(std::memory_order_acquire); }

corvane::VideoDrawSize VideoRenderSinkProxy::drawSize() const {
  return drawSize_.load();
}

bool VideoRenderSinkProxy::hasOutputTarget() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hasTarget_;
}

uint64_t VideoRenderSinkProxy::framesReceived() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return framesReceived_;
}

uint64_t VideoRenderSinkProxy::allocationFailures() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return allocationFailures_;
}

bool VideoRenderSinkProxy::reusable(const std::shared_ptr<corvane::VideoFrame>& frame,
                                    const corvane::VideoFrame& source) {
  if (!frame || frame.use_count() != 1) return false;
  const corvane::VideoFrame& p = *frame;
  return p.width == source.width && p.height == source.height && p.format == source.format &&
         p.stride[0] == source.stride[0] && p.stride[1] == source.stride[1] && p.stride[2] == source.stride[2];
}

std::shared_ptr<corvane::VideoFrame> VideoRenderSinkProxy::makeFrameLike(const corvane::VideoFrame& source) const {
  if (source.format != corvane::I420) {
    return std::make_shared<corvane::VideoFrame>(source.width, source.height, source.format);
  }
  // Sized by the source's strides and plane sizes, so odd heights keep their
  // last chroma row.
  auto frame = std::make_shared<corvane::VideoFrame>(0, 0, corvane::I420);
  frame->width = source.width;
  frame->height = source.height;
  for (int i = 0; i < 3; ++i) {
    frame->stride[i] = source.stride[i];
    frame->size[i] = source.size[i];
  }
  frame->allocatePlanes(3);
  return frame;
}

void VideoRenderSinkProxy::acceptFrame(const std::shared_ptr<corvane::VideoFrame>& frame, bool replay) {
  if (!frame) return;
  const corvane::VideoFrame& source = *frame;
  bool alreadyPending = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++framesReceived_;
    const uint64_t now = diag::monotonicMs();
    if (now >= nextReportMs_) {
      nextReportMs_ = now + kFramesReportIntervalMs;
      diag::record(
          "proxy_frames", this, framesReceived_,
          (static_cast<uint64_t>(static_cast<uint32_t>(source.width)) << 32) | static_cast<uint32_t>(source.height));
    }
    if (!hasTarget_) return;
    if (!replay && handOffPending_.load(std::memory_order_acquire)) return;
    if (source.format != corvane::ARGB && source.format != corvane::I420) return;
    if (!reusable(pooled_, source)) {
      std::swap(pooled_, spare_);
    }
    if (!reusable(pooled_, source)) {
      try {
        pooled_ = makeFrameLike(source);
      } catch (const std::bad_alloc&) {
        if (isPowerOfTwo(++allocationFailures_)) diag::record("proxy_alloc_failed", this, allocationFailures_, 0);
        pooled_.reset();
        spare_.reset();
        return;
      }
    }
    corvane::VideoFrame& target = *pooled_;
    for (int i = 0; i < 3; ++i) {
      if (source.size[i] > target.size[i] || (source.size[i] > 0 && !source.data[i])) return;
    }
    for (int i = 0; i < 3; ++i) {
      if (source.size[i] > 0) std::memcpy(target.data[i], source.data[i], static_cast<size_t>(source.size[i]));
    }
    target.firstPaint = replay ? nullptr : source.firstPaint;
    pendingIsReplay_ = replay;
    alreadyPending = handOffPending_.exchange(true, std::memory_order_acq_rel);
  }
  if (alreadyPending) return;
  bool posted = false;
  try {
    posted = QMetaObject::invokeMethod(
        this, [this] { processPendingFrame(); }, Qt::QueuedConnection);
  } catch (const std::bad_alloc&) {
    posted = false;
  }
  if (!posted) {
    std::lock_guard<std::mutex> lock(mutex_);
    pooled_.reset();
    handOffPending_.store(false, std::memory_order_release);
  }
}

void VideoRenderSinkProxy::processPendingFrame() {
  std::shared_ptr<corvane::VideoFrame> frame;
  bool replay = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!handOffPending_.exchange(false, std::memory_order_acq_rel)) return;
    frame = pooled_;
    replay = pendingIsReplay_;
    pendingIsReplay_ = false;
  }
  if (!frame) return;
  auto* sink = dynamic_cast<corvane::VideoRenderSink*>(target_.data());
  if (!sink) return;
  if (replay) {
    sink->onReplayFrame(frame);
  } else {
    sink->onFrame(frame);
  }
  drawSize_.store(sink->drawSize());
  // Let go under the lock, so the next copy into this frame happens after the sink's reads.
  std::lock_guard<std::mutex> lock(mutex_);
  frame.reset();
}

void VideoRenderSinkProxy::flushReplayFrame() {
  if (QThread::currentThread() != thread()) return;
  bool replay = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    replay = pendingIsReplay_;
  }
  if (replay) processPendingFrame();
}

void VideoRenderSinkProxy::setTarget(QObject* item) {
  if (item && target_.data() == item) return;
  QObject::disconnect(targetWatch_);
  target_ = item;
  drawSize_.clear();
  QQuickWindow* window = nullptr;
  if (auto* quickItem = qobject_cast<QQuickItem*>(item)) window = quickItem->window();
  diag::record("proxy_target", this, reinterpret_cast<uintptr_t>(item), reinterpret_cast<uintptr_t>(window));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pooled_.reset();
    spare_.reset();
    pendingIsReplay_ = false;
    hasTarget_ = item != nullptr;
  }
  if (item) {
    targetWatch_ = connect(item, &QObject::destroyed, this, [this] {
      diag::record("proxy_target_destroyed", this, 0, 0);
      target_.clear();
      drawSize_.clear();
      std::lock_guard<std::mutex> lock(mutex_);
      hasTarget_ = false;
      pooled_.reset();
      spare_.reset();
    });
  }
}
