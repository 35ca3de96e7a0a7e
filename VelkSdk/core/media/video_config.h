#pragma once

#include <string>
#include <vector>

namespace velksdk {

// A camera request.
struct VideoConfig {
  int width = 1280;
  int height = 720;
  int max_fps = 30;
  int max_bitrate_bps = 2000000;
  std::string device_id;  // a camera's unique id; empty: the first camera

  std::string ToString() const {
    return "VideoConfig{width=" + std::to_string(width) + ", height=" + std::to_string(height) +
           ", max_fps=" + std::to_string(max_fps) + ", max_bitrate_bps=" + std::to_string(max_bitrate_bps) +
           ", device_id='" + device_id + "'}";
  }
};

struct VideoCapability {
  int width = 0;
  int height = 0;
  bool operator==(const VideoCapability& o) const { return width == o.width && height == o.height; }
};

struct VideoDeviceInfo {
  std::string name;
  std::string id;
  std::vector<VideoCapability> capabilities;

  // Each size once, in the order first met.
  void AddCapability(const VideoCapability& capability) {
    for (const auto& known : capabilities)
      if (known == capability) return;
    capabilities.push_back(capability);
  }
};

}  // namespace velksdk
