#pragma once

#include <functional>
#include <string>

typedef struct _GstDevice GstDevice;

namespace rtc {

// The devices GStreamer's device monitor lists for one class ("Audio/Source",
// "Video/Source"), probed once per call.
class GstDeviceList {
 public:
  using Visitor = std::function<void(GstDevice* device, const std::string& displayName)>;
  // False when GStreamer cannot start.
  static bool visit(const char* deviceClass, const Visitor& visitor);
  // The devices of one provider ("pulsedeviceprovider"), only when it can start:
  // probing a provider that cannot reach its server leaks inside GStreamer.
  static bool visitProvider(const char* providerName, const char* deviceClass, const Visitor& visitor);
  // A text property of the device object ("internal-name"); empty when it has none.
  static std::string stringProperty(GstDevice* device, const char* property);
  // The device node a camera is opened by (/dev/videoN); empty when not given.
  static std::string devicePath(GstDevice* device);
};

}  // namespace rtc
