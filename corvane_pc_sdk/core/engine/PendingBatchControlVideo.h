#pragma once

#include <string>

#include "corvane/BatchControlVideo.h"

namespace corvane {

// What createBatchControlVideo hands out until the batch previews exist: it
// records which preview the stream type asked for ("vorn", "mixed", "webrtc").
class PendingBatchControlVideo : public BatchControlVideo {
 public:
  PendingBatchControlVideo(std::string kind, std::string appId, int streamType)
      : kind(std::move(kind)), appId(std::move(appId)), streamType(streamType) {}
  const std::string kind;
  const std::string appId;
  const int streamType;
};

}  // namespace corvane
