#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "corvane/Export.h"

namespace corvane {

// What a Vorn leg knows of the ICE pair that carries its media, and the
// bookkeeping that limits its path queries to two and one follow-up a round.
class CORVANE_API VornSelectedPath {
 public:
  // A new connect round: no query made, none in flight, the path unknown.
  void beginRound();
  // False when a query is in flight, or for a follow-up after two queries; else counts one in flight.
  bool startQuery(bool followUp);
  // The answer of the query in flight (task thread): records the path; true when
  // this was the round's first query.
  bool finishQuery(const std::string& remote, int64_t rttMs, int64_t roundStart, int64_t currentRoundStart);
  // Any path result: the time whatever the round, the text only for the current round.
  void note(const std::string& remote, int64_t rttMs, int64_t roundStart, int64_t currentRoundStart);

  int64_t selectedRttMs() const { return selectedRttMs_.load(); }
  std::string selectedPath() const;
  bool known() const { return known_.load(); }
  int queries() const { return queries_.load(); }

 private:
  std::atomic<int64_t> selectedRttMs_{-1};
  std::atomic<bool> known_{false};
  std::atomic<bool> inFlight_{false};
  std::atomic<int> queries_{0};
  mutable std::mutex mutex_;
  std::string path_;
};

}  // namespace corvane
