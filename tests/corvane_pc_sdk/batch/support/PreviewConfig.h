#pragma once

#include "corvane/BatchPhoneConfig.h"

#include <string>
#include <vector>

namespace corvane::test {

// A start of the grid's previews: 288x512 at 5 fps for the account's token.
inline BatchPhoneConfig previewConfig(std::vector<std::string> pads, const std::string& token) {
  BatchPhoneConfig config;
  config.requestId = 11;
  config.token = token;
  config.userId = "20001";
  config.uuid = "machine-1";
  config.expireTime = 86400;
  config.resolution = 9;  // 288 x 512
  config.fps = 6;         // 5 frames a second
  config.bitrate = 13;
  config.podIdList = std::move(pads);
  return config;
}

}  // namespace corvane::test
