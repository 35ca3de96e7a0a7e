#pragma once

#include <mutex>
#include <string>

#include "corvane/Export.h"
#include "corvane/VornAccessNetwork.h"
#include "corvane/VornClientEnvironment.h"

namespace corvane {

// The SDK's front door: one process-wide instance, created on first use.
class CORVANE_API CorvaneEngine {
public:
  static CorvaneEngine* instance();

  void setSdkHost(const std::string& host);
  void setVornClientChannel(const std::string& channel);
  void setVornAccessNetwork(VornAccessNetwork network);
  void setVornClientEnvironment(const VornClientEnvironment& environment);

private:
  CorvaneEngine() = default;

  // Held here until the configuration singleton and the Vorn client take them over.
  mutable std::mutex settingsMutex_;
  std::string sdkHost_;
  std::string vornClientChannel_;
  VornAccessNetwork vornAccessNetwork_ = kVornAccessNetworkOther;
  VornClientEnvironment vornClientEnvironment_;
};

}  // namespace corvane
