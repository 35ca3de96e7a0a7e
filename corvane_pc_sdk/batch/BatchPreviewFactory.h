#pragma once

#include "corvane/BatchControlVideo.h"

#include <string>

namespace corvane {

// The batch preview for a stream type as the engine hands it out (the caller
// owns it): the mixed router over every route for none given, the router
// with only ByteRTC (1) or only Velk (3) routed, the standalone Vorn batch
// (4), the peer-to-peer batch for any other value. A back-end this build does
// not have is an UnavailableBatchControlVideo, alone or as the router's route.
BatchControlVideo* createMixedBatchPreview(const std::string& appId);
BatchControlVideo* createBatchPreview(int streamType, const std::string& appId);

}  // namespace corvane
