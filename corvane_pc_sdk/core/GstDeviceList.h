#pragma once

#include <functional>
#include <string>

typedef struct _GstDevice GstDevice;

namespace corvane {

// The devices GStreamer's device monitor lists for one class ("Audio/Source",
// "Video/Source"), probed once per call.
class GstDeviceList {
 public:
  using Visitor = std::function<void(GstDevice* device, const std::string& displayName)>;
  // False when GStreamer cannot start.
  static bool visit(const char* deviceClass, const Visitor& visitor);
};

}  // namespace corvane
