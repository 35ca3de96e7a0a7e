/*
 * Decides, from one snapshot of legs per call, which pads to kick, with waits that double per
 * kick. The caller keeps the state between calls and passes a time on the same clock as lastFrame.
 */
#include "batch/vorn/VornPublisherHeal.h"

#include <algorithm>

namespace corvane {

std::vector<std::string> VornPublisherHeal::tick(State& state, int64_t now, const std::vector<Leg>& legs) {
  State next;
  std::vector<std::string> picked;
  for (const auto& leg : legs) {
    if (!leg.dataChannelOpen || !leg.videoEnabled || leg.banned) continue;
    auto old = state.find(leg.pad);
    Entry entry;
    if (old != state.end()) {
      entry = old->second;
      if (leg.lastFrame > entry.base) {
        entry = Entry{leg.lastFrame, 0, 0};
      } else if (entry.kicks > kMostKicks) {
        // Kept in the state, so the leg stays silent until a newer frame resets its count.
        next[leg.pad] = entry;
        continue;
      }
    } else {
      entry.base = std::max(leg.lastFrame, now);
    }
    const int64_t wait = std::min(kFirstWaitMs << std::min(entry.kicks, 20), kLongestWaitMs);
    if (now - std::max(entry.base, entry.lastKick) >= wait) {
      picked.push_back(leg.pad);
      ++entry.kicks;
      entry.lastKick = now;
    }
    next[leg.pad] = entry;
  }
  // Legs skipped above are dropped here and start afresh when they return.
  state = std::move(next);
  return picked;
}

}  // namespace corvane
