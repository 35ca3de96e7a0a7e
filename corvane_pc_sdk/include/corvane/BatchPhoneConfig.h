#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

// Start parameters of a batch preview, also the start of an event sync. A
// default value holds zero, false or empty everywhere; copied whole.
struct BatchPhoneConfig {
  uint64_t requestId = 0;
  std::string token;  // the session credential: never logged
  std::string userId;
  std::string uuid;
  bool pushPublicStream = false;
  int32_t expireTime = 0;  // seconds
  std::vector<std::string> podIdList;
  int32_t resolution = 0;
  int32_t fps = 0;
  int32_t bitrate = 0;
  bool visibleBackfill = false;
  bool prefetch = false;
  int32_t streamType = 0;  // 0: not given
  bool viewportPreview = false;
  std::vector<std::string> initialVisiblePods;
  std::string singlePreviewReissuePad;
};

}  // namespace corvane
