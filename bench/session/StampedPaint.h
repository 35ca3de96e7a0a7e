#pragma once

#include <QImage>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "ArgbStampReader.h"
#include "VideoRenderItemEx.h"

// The phone window's picture item, painted into an image right after each
// frame it takes (where a window would schedule its next paint), with the
// stamp read back from the painted pixels. Keeps, in microseconds, capture to
// paint and its two parts: capture to decoded delivery, decoded to paint.
class StampedPaint : public VideoRenderItemEx {
  Q_OBJECT

 public:
  struct Figures {
    std::vector<uint32_t> total, toDelivery, toPaint;
    long unreadable = 0, repeated = 0, undelivered = 0;
    double seconds = 0;
  };

  explicit StampedPaint(size_t wanted) : wanted_(wanted) {}

  void onFrame(std::shared_ptr<corvane::VideoFrame>& frame) override;
  // Any thread: the stamped frame reached the sink proxy at micros.
  void delivered(uint32_t stamp, uint32_t micros);
  Figures figures() const;

 signals:
  void enough();

 private:
  void paintNow();
  void record(uint32_t stamp, uint32_t paintedAt);

  const size_t wanted_;
  QImage canvas_;
  ArgbStampReader reader_;
  quint64 paintedCount_ = 0;
  std::chrono::steady_clock::time_point started_;

  mutable std::mutex mutex_;
  std::deque<std::pair<uint32_t, uint32_t>> deliveries_;  // stamp, time
  Figures figures_;
  uint32_t lastStamp_ = 0;
  bool warm_ = false;
};
