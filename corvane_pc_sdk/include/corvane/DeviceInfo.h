#pragma once

#include <string>

namespace corvane {

// One camera or microphone.
struct DeviceInfo {
  std::string id;    // unique id
  std::string name;  // display name
};

}  // namespace corvane
