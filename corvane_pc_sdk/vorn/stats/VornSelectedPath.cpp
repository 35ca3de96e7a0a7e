/*
 * Keeps the last known path text and round-trip time and counts the queries of a round. A
 * successful startQuery must be followed by finishQuery, which clears the in-flight flag and hands
 * the result to note; until then further queries are refused.
 */
#include "VornSelectedPath.h"

#include "VornSessionStats.h"

namespace corvane {

// The path text and round-trip time survive from the previous round until a new result replaces
// them.
void VornSelectedPath::beginRound() {
  queries_ = 0;
  inFlight_ = false;
  known_ = false;
}

bool VornSelectedPath::startQuery(bool followUp) {
  if (inFlight_.load() || (followUp && queries_.load() > 1)) return false;
  inFlight_ = true;
  ++queries_;
  return true;
}

bool VornSelectedPath::finishQuery(const std::string& remote, int64_t rttMs, int64_t roundStart,
                                   int64_t currentRoundStart) {
  inFlight_ = false;
  note(remote, rttMs, roundStart, currentRoundStart);
  known_ = !remote.empty();
  return queries_.load() == 1;
}

void VornSelectedPath::note(const std::string& remote, int64_t rttMs, int64_t roundStart, int64_t currentRoundStart) {
  if (rttMs > 0) {
    selectedRttMs_ = rttMs;
    VornSessionStats::noteRecentRtt(rttMs);
  }
  if (roundStart == currentRoundStart && !remote.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    path_ = remote;
  }
}

std::string VornSelectedPath::selectedPath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return path_;
}

}  // namespace corvane
