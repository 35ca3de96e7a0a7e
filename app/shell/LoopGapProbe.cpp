#include "LoopGapProbe.h"

#include <cmath>

LoopGapProbe::LoopGapProbe(QObject* parent) : QObject(parent) {
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &LoopGapProbe::tick);
}

void LoopGapProbe::begin(int thresholdMs, int tickMs) {
  longestNs_ = 0;
  gapsOver_ = 0;
  thresholdNs_ = qint64(thresholdMs) * 1000000;
  // A loop blocked before the first tick counts from here.
  clock_.start();
  lastNs_ = 0;
  timer_.start(qMax(1, tickMs));
  emit measured();
}

void LoopGapProbe::end() {
  if (!timer_.isActive()) return;
  // The loop may be blocked right up to the end: that gap counts too.
  tick();
  timer_.stop();
  emit measured();
}

double LoopGapProbe::longestMs() const { return std::round(double(longestNs_) / 1e5) / 10; }

void LoopGapProbe::tick() {
  const qint64 now = clock_.nsecsElapsed();
  const qint64 gap = now - lastNs_;
  longestNs_ = qMax(longestNs_, gap);
  if (gap > thresholdNs_) ++gapsOver_;
  lastNs_ = now;
}
