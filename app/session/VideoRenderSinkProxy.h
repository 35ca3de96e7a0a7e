#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "PackedDrawSize.h"
#include "corvane/VideoRenderSink.h"

// The sink the SDK holds in place of a render item: copies an accepted frame
// into the one frame it owns and hands it to its item on the interface thread.
// While a hand-off is pending, live frames are dropped (the first of a burst
// wins) and preferDropFrame tells the SDK not to convert more; a replayed frame
// replaces the pending one. The owner takes the proxy out of the SDK before
// deleting it.
class VideoRenderSinkProxy : public QObject, public corvane::VideoRenderSink, public corvane::VideoRenderTargetState {
  Q_OBJECT

 public:
  explicit VideoRenderSinkProxy(QObject* parent = nullptr);
  ~VideoRenderSinkProxy() override;

  // SDK delivery threads.
  void onFrame(std::shared_ptr<corvane::VideoFrame>& frame) override;
  bool preferDropFrame() const override;
  bool hasOutputTarget() const override;
  void onReplayFrame(std::shared_ptr<corvane::VideoFrame>& frame) override;
  // The target's, as it said when it last took a frame.
  corvane::VideoDrawSize drawSize() const override;

  // Interface thread.
  void setTarget(QObject* item);
  QObject* target() const { return target_.data(); }
  // Delivers a pending replayed frame now; only on the proxy's own thread.
  void flushReplayFrame();
  void processPendingFrame();

  uint64_t framesReceived() const;
  uint64_t allocationFailures() const;

 private:
  void acceptFrame(const std::shared_ptr<corvane::VideoFrame>& frame, bool replay);
  static bool reusable(const std::shared_ptr<corvane::VideoFrame>& frame, const corvane::VideoFrame& source);
  std::shared_ptr<corvane::VideoFrame> makeFrameLike(const corvane::VideoFrame& source) const;

  QPointer<QObject> target_;
  QMetaObject::Connection targetWatch_;
  std::atomic<bool> handOffPending_{false};
  PackedDrawSize drawSize_;

  mutable std::mutex mutex_;
  bool pendingIsReplay_ = false;
  bool hasTarget_ = false;
  std::shared_ptr<corvane::VideoFrame> pooled_;
  // The frame before: the item keeps the frame it shows, so two take turns.
  std::shared_ptr<corvane::VideoFrame> spare_;
  uint64_t framesReceived_ = 0;
  uint64_t nextReportMs_ = 0;
  uint64_t allocationFailures_ = 0;
};
