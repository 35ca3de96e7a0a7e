#pragma once

#include <cstdint>
#include <mutex>

#include "VornStatsCollector.h"
#include "corvane/Export.h"
#include "rtc/FrameIntervals.h"

namespace corvane {

// A Vorn leg's received-video totals over its whole session, across the
// connections its rebuilds make: each connection's counters (which start
// again at 0 with it) summed over the connections, and the freezes of the
// picture the leg shows, the one that spans a rebuild included. Thread-safe.
class CORVANE_API VornSessionTotals {
 public:
  struct Figures {
    int64_t packetsLost = 0;
    int64_t nackCount = 0;
    int64_t framesDropped = 0;
    uint64_t freezeCount = 0;
    double freezeSeconds = 0;
  };

  // A statistics sample of connection `generation`: the sample with its
  // counters as session totals. A newer generation closes the older one at
  // its last sample; a sample of an older one changes nothing.
  VornStatsCollector::Sample noteSample(uint64_t generation, const VornStatsCollector::Sample& sample);
  // A picture shown at `steadyMs`: a still picture before it that was a
  // freeze is counted now, however many connections it spanned.
  void notePicture(int64_t steadyMs);
  // The picture stops on purpose (video switched off): the wait for the next is no freeze.
  void notePictureOff();
  // As of `steadyMs`: a picture standing still now counts already.
  Figures figures(int64_t steadyMs) const;

 private:
  struct Counters {
    int64_t packetsLost = 0;
    int64_t nackCount = 0;
    int64_t framesDropped = 0;
  };
  // Every connection's counters, the current one's at its last sample.
  Counters total() const;

  mutable std::mutex mutex_;
  uint64_t generation_ = 0;
  Counters closed_;   // the connections before the current one, at their last samples
  Counters current_;  // the current one's last sample
  int64_t lastPictureMs_ = 0;
  rtc::FrameIntervals intervals_;
  uint64_t freezeCount_ = 0;
  int64_t freezeMs_ = 0;
};

}  // namespace corvane
