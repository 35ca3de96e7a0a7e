#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/monitoring/perf_value.h"

namespace velksdk {

// A session's freezes over all its connections, by instance: each connection
// counts its own from zero, and the picture standing still across a
// reconnection is in neither connection's figures. Under the collector's lock.
class SessionFreezes {
 public:
  // Adds the earlier connections' freezes, and the one that ends when the
  // picture moves again after a reconnection, to the streams' totals.
  void Apply(PerfValueFields& fields, int64_t nowMs);
  // The connection is gone: its totals are kept, and a picture that moved on
  // it is frozen until it moves on the next.
  void EndConnection();

 private:
  struct Totals {
    uint64_t count = 0;
    double seconds = 0;
  };
  std::map<std::string, Totals> earlier_;
  std::map<std::string, Totals> current_;
  std::map<std::string, uint64_t> decoded_seen_;  // this connection's frames decoded
  std::map<std::string, int64_t> last_moved_ms_;
  std::map<std::string, bool> frozen_across_;
};

}  // namespace velksdk
