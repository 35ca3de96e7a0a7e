#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>


namespace velksdk {

namespace probe {
class GlobalProbeManager;
}

// The core operations whose stream switching and probe are still to come. The
// session calls the core's own as soon as SessionCore has them (see
// CallCoreOr); until then this double records the call.
class PendingCoreOps {
 public:
  void SwitchStreamingInstances(const std::vector<std::string>& ids);
  void SetProbeConfig(bool enable, const std::string& domain,
                      const std::weak_ptr<probe::GlobalProbeManager>& manager);

  // "Operation(arguments)" of every call so far, oldest first.
  std::vector<std::string> Calls() const;

 private:
  void Record(std::string call) const;

  mutable std::mutex mutex_;
  mutable std::vector<std::string> calls_;
};

// real(core) when the core has that operation, else pending().
template <class Core, class Real, class Pending>
decltype(auto) CallCoreOr(Core& core, Real&& real, Pending&& pending) {
  if constexpr (std::is_invocable_v<Real, Core&>) {
    return real(core);
  } else {
    (void)core;
    return pending();
  }
}

}  // namespace velksdk

// Calls core.call when SessionCore declares it, else pending.call.
#define VELK_CORE_OR_PENDING(core, pending, call)                                    \
  ::velksdk::CallCoreOr(                                                             \
      core, [&](auto& c) -> decltype(c.call) { return c.call; }, [&] { return (pending).call; })
