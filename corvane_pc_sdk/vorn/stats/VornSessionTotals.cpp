/*
 * Carries loss counters across generations and measures picture freezes. Samples restart their
 * counters with a new generation, so finished ones are summed in closed_ and the running one is
 * held in current_. One mutex guards everything, and total expects it to be held.
 */
#include "VornSessionTotals.h"

namespace corvane {
namespace {

// Longer gaps say nothing of the frame rate.
constexpr int64_t kLongestIntervalMs = 5000;

}  // namespace

VornStatsCollector::Sample VornSessionTotals::noteSample(uint64_t generation,
                                                         const VornStatsCollector::Sample& sample) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (generation > generation_) {
    // Must run before current_ is cleared: 10 lost in the old generation and 3 in the new give 13.
    // A late sample of an older generation changes no counter.
    if (generation_ != 0) closed_ = total();
    generation_ = generation;
    current_ = Counters{};
  }
  if (generation == generation_) current_ = Counters{sample.packetsLost, sample.nackCount, sample.framesDropped};
  const Counters sum = total();
  VornStatsCollector::Sample whole = sample;
  whole.packetsLost = sum.packetsLost;
  whole.nackCount = sum.nackCount;
  whole.framesDropped = sum.framesDropped;
  return whole;
}

VornSessionTotals::Counters VornSessionTotals::total() const {
  return Counters{closed_.packetsLost + current_.packetsLost, closed_.nackCount + current_.nackCount,
                  closed_.framesDropped + current_.framesDropped};
}

void VornSessionTotals::notePicture(int64_t steadyMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (lastPictureMs_ > 0 && steadyMs >= lastPictureMs_) {
    const int64_t gap = steadyMs - lastPictureMs_;
    // Judged before the gap is added, so a gap does not influence its own verdict.
    if (intervals_.isFreeze(gap * 1000)) {
      ++freezeCount_;
      freezeMs_ += gap;
    }
    if (gap < kLongestIntervalMs) intervals_.add(gap * 1000);
  }
  lastPictureMs_ = steadyMs;
}

void VornSessionTotals::notePictureOff() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Zero means no previous picture, so the pause until the next one is not measured.
  lastPictureMs_ = 0;
}

VornSessionTotals::Figures VornSessionTotals::figures(int64_t steadyMs) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Counters sum = total();
  Figures figures;
  figures.packetsLost = sum.packetsLost;
  figures.nackCount = sum.nackCount;
  figures.framesDropped = sum.framesDropped;
  figures.freezeCount = freezeCount_;
  int64_t frozenMs = freezeMs_;
  // A freeze still running is added to the result only; notePicture stores it once the next
  // picture arrives, which avoids counting it twice.
  if (lastPictureMs_ > 0 && steadyMs > lastPictureMs_ && intervals_.isFreeze((steadyMs - lastPictureMs_) * 1000)) {
    ++figures.freezeCount;
    frozenMs += steadyMs - lastPictureMs_;
  }
  figures.freezeSeconds = static_cast<double>(frozenMs) / 1000.0;
  return figures;
}

}  // namespace corvane
