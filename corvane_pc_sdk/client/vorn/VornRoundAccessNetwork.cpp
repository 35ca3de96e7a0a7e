/*
 * Chooses the network kind for one connect round by combining a lock-free program setting with a
 * system reading cached under a mutex.
 */
#include "client/vorn/VornRoundAccessNetwork.h"

#include <utility>

#include "client/vorn/VornClock.h"
#include "core/media/AccessNetwork.h"

namespace corvane {

VornRoundAccessNetwork::VornRoundAccessNetwork(Reader reader, SteadyMs steadyMs)
    : reader_(std::move(reader)), steadyMs_(std::move(steadyMs)) {}

VornRoundAccessNetwork& VornRoundAccessNetwork::process() {
  static VornRoundAccessNetwork* const instance =
      new VornRoundAccessNetwork([] { return readMacAccessNetwork(); }, [] { return vornSteadyMs(); });
  return *instance;
}

int VornRoundAccessNetwork::forRound() {
  const int kind = setting_.load();
  if (kind != 0 && kind != 1) return kind;
  int system = 0;
  {
    std::lock_guard<std::mutex> lock(cacheMutex_);
    const int64_t now = steadyMs_();
    // cached_ forces the first read even while the clock still shows less than 1000 ms.
    if (!cached_ || now - cachedAtMs_ >= kReadAgainMs) {
      cachedKind_ = reader_();
      cachedAtMs_ = now;
      cached_ = true;
    }
    system = cachedKind_;
  }
  // With setting 1 and reading 6 this returns 6; with reading 0 it returns 1.
  return system != 0 ? system : kind;
}

}  // namespace corvane
