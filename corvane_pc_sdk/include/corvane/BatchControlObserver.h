#pragma once

#include "corvane/Export.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

// The program's side of a batch preview. Calls come on the batch's own thread;
// the observer hands them on to its thread itself.
class CORVANE_API BatchControlObserver {
 public:
  virtual ~BatchControlObserver() = default;
  // code 0: the pads' streams are being set up; anything else: they failed.
  virtual void onBatchPodStartResult(uint64_t requestId, int32_t code, const std::string& message,
                                     const std::vector<std::string>& pads) = 0;
  // An error of the batch that concerns no particular start.
  virtual void onError(int32_t code, const std::string& message) = 0;
};

}  // namespace corvane
