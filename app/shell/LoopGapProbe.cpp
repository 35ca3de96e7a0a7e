/*
 * Measures how long the thread's event loop is held up by comparing each timer tick with the one
 * before, in elapsed time and in the thread's processor time, and keeping the largest differences.
 * Only begin and end emit measured, so bindings do not refresh during a run.
 */
#include "LoopGapProbe.h"

#include <cmath>
#include <ctime>

namespace {

// Counts the calling thread alone, so readings can be compared only within one thread.
qint64 threadCpuNs() {
  timespec now{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0;
  return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Keeps one decimal: 12,345,678 ns becomes 123 tenths, then 12.3 ms.
double roundedMs(qint64 ns) { return std::round(double(ns) / 1e5) / 10; }

}  // namespace

LoopGapProbe::LoopGapProbe(QObject* parent) : QObject(parent) {
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &LoopGapProbe::tick);
}

void LoopGapProbe::begin(int thresholdMs, int tickMs) {
  longestNs_ = 0;
  longestCpuNs_ = 0;
  gapsOver_ = 0;
  thresholdNs_ = qint64(thresholdMs) * 1000000;
  // A loop blocked before the first tick counts from here.
  clock_.start();
  lastNs_ = 0;
  lastCpuNs_ = threadCpuNs();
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

double LoopGapProbe::longestMs() const { return roundedMs(longestNs_); }

double LoopGapProbe::longestCpuMs() const { return roundedMs(longestCpuNs_); }

void LoopGapProbe::tick() {
  const qint64 now = clock_.nsecsElapsed();
  const qint64 gap = now - lastNs_;
  longestNs_ = qMax(longestNs_, gap);
  if (gap > thresholdNs_) ++gapsOver_;
  lastNs_ = now;
  const qint64 cpu = threadCpuNs();
  longestCpuNs_ = qMax(longestCpuNs_, cpu - lastCpuNs_);
  lastCpuNs_ = cpu;
}
