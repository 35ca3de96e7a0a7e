#include "StampedPaint.h"

#include <QPainter>

#include "CaptureStamp.h"
#include "UiPost.h"

namespace {

// Frames before the stream settles (first key frame, jitter buffer), not counted.
constexpr quint64 kWarmupFrames = 60;
// Deliveries kept for the paints to find; the proxy drops frames in between.
constexpr size_t kDeliveriesKept = 64;
// Anything over ten seconds is a misread that passed the check bits.
constexpr uint32_t kMisread = 10'000'000u;

}  // namespace

void StampedPaint::onFrame(std::shared_ptr<corvane::VideoFrame>& frame) {
  const quint64 before = frameCount();
  VideoRenderItemEx::onFrame(frame);
  // Queued after the item's own hand-off, as a window's next frame would be.
  if (frameCount() != before) postTo(this, [this] { paintNow(); });
}

void StampedPaint::delivered(uint32_t stamp, uint32_t micros) {
  std::lock_guard<std::mutex> lock(mutex_);
  deliveries_.emplace_back(stamp, micros);
  if (deliveries_.size() > kDeliveriesKept) deliveries_.pop_front();
}

void StampedPaint::paintNow() {
  const QSize size = boundingRect().size().toSize();
  if (canvas_.size() != size) canvas_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
  canvas_.fill(Qt::black);
  {
    QPainter painter(&canvas_);
    paint(&painter);
  }
  const uint32_t paintedAt = CaptureStamp::now();
  auto stamp = reader_.read(canvas_.constBits(), static_cast<int>(canvas_.bytesPerLine()), canvas_.width(),
                            canvas_.height());
  if (stamp && paintedAt - *stamp >= kMisread) stamp.reset();
  if (++paintedCount_ <= kWarmupFrames) return;
  if (paintedCount_ == kWarmupFrames + 1) started_ = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  if (!stamp) {
    ++figures_.unreadable;
    return;
  }
  record(*stamp, paintedAt);
  figures_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  if (figures_.total.size() == wanted_) emit enough();
}

void StampedPaint::record(uint32_t stamp, uint32_t paintedAt) {
  if (warm_ && stamp == lastStamp_) {
    ++figures_.repeated;
    return;
  }
  warm_ = true;
  lastStamp_ = stamp;
  figures_.total.push_back(paintedAt - stamp);
  for (const auto& [deliveredStamp, deliveredAt] : deliveries_) {
    if (deliveredStamp != stamp) continue;
    figures_.toDelivery.push_back(deliveredAt - stamp);
    figures_.toPaint.push_back(paintedAt - deliveredAt);
    return;
  }
  ++figures_.undelivered;
}

StampedPaint::Figures StampedPaint::figures() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return figures_;
}
