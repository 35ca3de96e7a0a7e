#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "weaknet/Evidence.h"
#include "weaknet/LocalStats.h"
#include "weaknet/Sample.h"

namespace corvane::weaknet {

// Compares consecutive matched pairs of local statistics and server evidence
// over intervals of 1 to 2.5 s and judges each interval.
class EvidenceClassifier {
 public:
  std::optional<Sample> observe(uint64_t generation, const std::optional<LocalStats>& local,
                                const std::optional<Evidence>& evidence, uint64_t evidenceAt,
                                uint64_t now, uint64_t lastFrameAt, bool enabled);
  void reset();
  void clearIntervals();

 private:
  struct Snapshot {
    LocalStats local;
    Evidence evidence;
    uint64_t at = 0;
    uint64_t lastFrameAt = 0;
  };

  Sample neutral(uint64_t generation, uint64_t now, uint64_t rttMs);
  Sample judge(uint64_t generation, const Snapshot& previous, const Snapshot& current,
               uint64_t window);

  std::optional<Snapshot> snapshot_;
  std::deque<std::pair<uint64_t, uint64_t>> intervals_;  // (time, RTT) of the last 10 s
  uint64_t outputCount_ = 0;
  uint64_t streamStartAt_ = 0;
  uint64_t lastProgressAt_ = 0;
  std::optional<std::string> streamKey_;
  std::optional<std::string> sourceId_;
  bool primed_ = false;
};

}  // namespace corvane::weaknet
