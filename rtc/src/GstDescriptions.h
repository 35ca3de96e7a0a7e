#pragma once

#include <optional>
#include <string>

#include "rtc/RtcTypes.h"

typedef struct _GstElement GstElement;
typedef struct _GstPromise GstPromise;
typedef struct _GstWebRTCSessionDescription GstWebRTCSessionDescription;

namespace rtc {

// Session descriptions and promise replies between webrtcbin and our types.
class GstDescriptions {
 public:
  // A description property of webrtcbin ("current-local-description", ...).
  static std::optional<SessionDescription> read(GstElement* webrtc, const char* property);
  static std::string textOf(const GstWebRTCSessionDescription* description);
  // Waits for the promise; its "error" field (or no reply) as an error.
  static RtcError errorOf(GstPromise* promise, const char* action);
};

}  // namespace rtc
