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
  // The devices of one provider ("pulsedeviceprovider"), only when it can start:
  // probing a provider that cannot reach its server leaks inside GStreamer.
  static bool visitProvider(const char* providerName, const char* deviceClass, const Visitor& visitor);
};

}  // namespace corvane
