#pragma once

#include <string>
#include <vector>

namespace corvane {

// Which route serves each of the pads asked about; every list keeps the order
// in which the pads were asked about.
struct BatchRtcPodGroups {
  std::vector<std::string> bytePods;
  std::vector<std::string> velkPods;
  std::vector<std::string> vornPods;
  std::vector<std::string> p2pPods;
  std::vector<std::string> ignoredPods;     // a stream type this object does not handle
  std::vector<std::string> missingPods;     // never started, or stopped
  std::vector<std::string> pendingPods;     // started, no route yet
  std::vector<std::string> unresolvedPods;  // missing or pending, in the order asked about
};

}  // namespace corvane
