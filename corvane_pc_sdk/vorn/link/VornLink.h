#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "corvane/Export.h"

namespace corvane {
namespace vornlink {

// The marks of one connect round (wall ms, 0 = not yet).
struct RoundMarks {
  int64_t start = 0;
  int64_t offer = 0;
  int64_t answer = 0;
  int64_t connected = 0;
};

// When the round has run out of time, given the link round trip (ms, 0..4000).
CORVANE_API int64_t connectDeadline(const RoundMarks& marks, int64_t rttMs);

// The same for a round whose own offer went out at offerSentMs (0 = not yet),
// checked at nowMs. Creating an offer takes seconds on a loaded machine: a
// round whose offer is not out yet is checked again shortly, and one whose
// offer went out after the first step ran out starts its budget at the send.
// An offer that never goes out gives up kUnsentOfferLimitMs after the start.
constexpr int64_t kUnsentOfferLimitMs = 30000;
constexpr int64_t kUnsentOfferRecheckMs = 250;
CORVANE_API int64_t roundDeadline(RoundMarks marks, int64_t offerSentMs, int64_t nowMs, int64_t rttMs);

// Edges a round failed through, kept 30 s and sent with the next create.
class CORVANE_API FailedVia {
 public:
  static constexpr size_t kMaxEntries = 4;
  static constexpr int64_t kKeepMs = 30000;

  void note(const std::string& address, int64_t nowMs);
  // Comma-joined addresses still fresh at nowMs, oldest first; empty for none.
  std::string header(int64_t nowMs);
  void clear() { entries_.clear(); }
  size_t size() const { return entries_.size(); }

 private:
  std::deque<std::pair<std::string, int64_t>> entries_;
};

// Up to four distinct UDP candidate addresses of an SDP text, in order.
CORVANE_API std::vector<std::string> candidateAddrs(const std::string& sdp);
// "host:port", "[v6]:port"; empty for an empty host or a port below 1.
CORVANE_API std::string formatAddr(const std::string& host, int port);

}  // namespace vornlink
}  // namespace corvane
