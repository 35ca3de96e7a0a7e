#include "VornSessionTotals.h"

#include <algorithm>
#include <numeric>

namespace corvane {
namespace {

constexpr size_t kIntervals = 30;
constexpr size_t kIntervalsToJudge = 5;
// Longer gaps say nothing of the frame rate.
constexpr int64_t kLongestIntervalMs = 5000;

}  // namespace

VornStatsCollector::Sample VornSessionTotals::noteSample(uint64_t generation,
                                                         const VornStatsCollector::Sample& sample) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (generation > generation_) {
    if (generation_ != 0) {
      closed_.packetsLost += current_.packetsLost;
      closed_.nackCount += current_.nackCount;
      closed_.framesDropped += current_.framesDropped;
    }
    generation_ = generation;
    current_ = Counters{};
  }
  if (generation == generation_) current_ = Counters{sample.packetsLost, sample.nackCount, sample.framesDropped};
  VornStatsCollector::Sample whole = sample;
  whole.packetsLost = closed_.packetsLost + current_.packetsLost;
  whole.nackCount = closed_.nackCount + current_.nackCount;
  whole.framesDropped = closed_.framesDropped + current_.framesDropped;
  return whole;
}

bool VornSessionTotals::isFreeze(int64_t gapMs) const {
  if (intervalsMs_.size() < kIntervalsToJudge) return false;
  const double mean = std::accumulate(intervalsMs_.begin(), intervalsMs_.end(), 0.0) /
                      static_cast<double>(intervalsMs_.size());
  return static_cast<double>(gapMs) > std::max(3 * mean, mean + 150);
}

void VornSessionTotals::notePicture(int64_t steadyMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (lastPictureMs_ > 0 && steadyMs >= lastPictureMs_) {
    const int64_t gap = steadyMs - lastPictureMs_;
    if (isFreeze(gap)) {
      ++freezeCount_;
      freezeMs_ += gap;
    }
    if (gap < kLongestIntervalMs) {
      intervalsMs_.push_back(gap);
      if (intervalsMs_.size() > kIntervals) intervalsMs_.pop_front();
    }
  }
  lastPictureMs_ = steadyMs;
}

void VornSessionTotals::notePictureOff() {
  std::lock_guard<std::mutex> lock(mutex_);
  lastPictureMs_ = 0;
}

VornSessionTotals::Figures VornSessionTotals::figures(int64_t steadyMs) const {
  std::lock_guard<std::mutex> lock(mutex_);
  Figures figures;
  figures.packetsLost = closed_.packetsLost + current_.packetsLost;
  figures.nackCount = closed_.nackCount + current_.nackCount;
  figures.framesDropped = closed_.framesDropped + current_.framesDropped;
  figures.freezeCount = freezeCount_;
  int64_t frozenMs = freezeMs_;
  if (lastPictureMs_ > 0 && steadyMs > lastPictureMs_ && isFreeze(steadyMs - lastPictureMs_)) {
    ++figures.freezeCount;
    frozenMs += steadyMs - lastPictureMs_;
  }
  figures.freezeSeconds = static_cast<double>(frozenMs) / 1000.0;
  return figures;
}

}  // namespace corvane
