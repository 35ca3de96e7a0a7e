#pragma once

#include "corvane/Export.h"

namespace corvane {

// Many small live previews at once, made by CorvaneEngine::createBatchControlVideo
// and deleted by the caller. Its preview operations come with the batch previews.
class CORVANE_API BatchControlVideo {
 public:
  virtual ~BatchControlVideo() = default;
};

}  // namespace corvane
