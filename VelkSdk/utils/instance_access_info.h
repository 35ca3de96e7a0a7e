#pragma once

#include <cstdint>
#include <string>

namespace velksdk {

// The access record of one cloud instance; all empty for an unknown one.
struct InstanceAccessInfo {
  std::string token;
  std::string zone;
  std::string operatorAddress;
  std::string webSocketAddress;
  std::string webSocketSecureAddress;
  std::string webrtcAddress;
  int64_t Timestamp = 0;
  std::string SecretId;
  std::string instanceId;
  std::string IP;
  std::string Sign;
  int AppId = 0;
};

}  // namespace velksdk
