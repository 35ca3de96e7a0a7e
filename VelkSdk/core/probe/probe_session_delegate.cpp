/*
 * Holds one process-wide atomic log flag, off until something stores true.
 */
#include "core/probe/probe_session_delegate.h"

namespace velksdk::probe {

std::atomic<bool>& ProbeLogEnabled() {
  static std::atomic<bool> enabled{false};
  return enabled;
}

}  // namespace velksdk::probe
