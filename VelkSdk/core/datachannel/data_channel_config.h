#pragma once

#include <string>

namespace velksdk {

// Labels of the session's channels.
class DataChannelConfig {
 public:
  // "android" -> "cs_android_", "android_broadcast" -> "cs_android_broadcast_", else "cs_".
  static std::string GetCustomChannelPrefix(const std::string& type);
  static bool IsDefaultChannel(const std::string& label);
};

}  // namespace velksdk
