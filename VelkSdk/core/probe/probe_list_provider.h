#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velksdk::probe {

// (success, enabled, node host names, error). success is also true when the
// server turned probing off; enabled is false on every failure.
using ProbeListCallback =
    std::function<void(bool success, bool enabled, const std::vector<std::string>& domains, const std::string& error)>;

// Where the probe manager gets the nodes it may probe.
class IProbeListProvider {
 public:
  virtual ~IProbeListProvider() = default;
  // Returns at once; the callback runs later on the HTTP client's thread, or
  // at once when no request can be made.
  virtual void Fetch(const std::string& acceleratorDomain, ProbeListCallback callback) = 0;
};

}  // namespace velksdk::probe
