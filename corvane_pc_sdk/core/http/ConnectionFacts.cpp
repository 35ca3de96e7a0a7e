/*
 * Works out which addresses a transfer's name lookup gave. A reused connection takes those saved
 * under its id, a new one those in its trace or, for a cached lookup without addresses, those
 * saved for its origin.
 */
#include "core/http/ConnectionFacts.h"

#include <algorithm>

namespace corvane {
namespace {
// One nanosecond short of a minute, so with the <= test an entry exactly 60 s old no longer
// counts.
constexpr auto kDnsCacheAge = std::chrono::nanoseconds(59'999'999'999);
}

void ConnectionFacts::resolve(const Observed& observed, Clock::time_point now, HttpTimings& timings) {
  timings.dnsAddresses.clear();
  timings.dnsCacheHit = false;
  if (!observed.noProxy || observed.origin.empty()) return;

  if (observed.reused) {
    auto it = connections_.find(observed.connectionId);
    if (it != connections_.end()) timings.dnsAddresses = it->second;
    return;
  }

  timings.dnsAddresses = observed.traceAddresses;
  timings.dnsCacheHit = observed.traceCacheHit;
  if (observed.traceAddresses.empty() && observed.traceCacheHit) {
    // Stored addresses are used only if they include the peer actually reached.
    auto it = origins_.find(observed.origin);
    if (it != origins_.end() && now - it->second.stored <= kDnsCacheAge &&
        std::find(it->second.addresses.begin(), it->second.addresses.end(), timings.peerIp) !=
            it->second.addresses.end())
      timings.dnsAddresses = it->second.addresses;
  } else if (!observed.traceAddresses.empty()) {
    origins_[observed.origin] = CachedDns{observed.traceAddresses, now};
    if (origins_.size() > kMaxOrigins) origins_.erase(origins_.begin());
  }

  if (observed.connectionId >= 0 && !timings.dnsAddresses.empty()) {
    connections_[observed.connectionId] = timings.dnsAddresses;
    if (connections_.size() > kMaxConnections) connections_.erase(connections_.begin());
  }
}

}  // namespace corvane
