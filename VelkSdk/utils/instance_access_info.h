#pragma once

#include <cstdint>
#include <string>

namespace velksdk {

// What the string utilities read of one cloud instance's access information.
struct InstanceAccessInfo {
  int64_t Timestamp = 0;
  std::string SecretId;
  std::string IP;
  std::string Sign;
  int AppId = 0;
};

}  // namespace velksdk
