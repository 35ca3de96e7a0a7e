/*
 * Keeps a text record of the core operations asked of it instead of carrying them out, and hands
 * out a copy of that record under the same lock that guards the writing.
 */
#include "core/session/pending_core_ops.h"

namespace velksdk {

void PendingCoreOps::Record(std::string call) const {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(call));
}

std::vector<std::string> PendingCoreOps::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

void PendingCoreOps::SwitchStreamingInstances(const std::vector<std::string>& ids) {
  std::string joined;
  // The separator goes in once joined holds text, so ids a and b give "a,b".
  for (const auto& id : ids) joined += (joined.empty() ? "" : ",") + id;
  Record("SwitchStreamingInstances(" + joined + ")");
}

void PendingCoreOps::SetProbeConfig(bool enable, const std::string& domain,
                                    const std::weak_ptr<probe::GlobalProbeManager>& manager) {
  Record(std::string("SetProbeConfig(") + (enable ? "true" : "false") + "," + domain +
         (manager.expired() ? "" : ",manager") + ")");
}

}  // namespace velksdk
