#pragma once

#include <string>
#include <vector>

namespace velksdk {

// What the caller asks of the local camera.
struct VideoConfig {
  int width;
  int height;
  int max_fps;
  int max_bitrate_bps;
  std::string device_id;  // empty: the first camera

  std::string ToString() const;
};

struct VideoCapability {
  int width;
  int height;
};

struct VideoDeviceInfo {
  std::string name;
  std::string id;
  std::vector<VideoCapability> capabilities;  // distinct sizes, in format order
};

struct AudioDeviceInfo {
  std::string name;
  std::string id;
};

}  // namespace velksdk
