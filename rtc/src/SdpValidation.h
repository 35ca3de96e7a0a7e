#pragma once

#include <string>

#include "rtc/RtcTypes.h"

namespace rtc {

// Checks a remote description before webrtcbin reads it. webrtcbin 1.22
// asserts on some shapes of SDP (an abort on its own thread that nothing can
// catch), so each such shape is refused here, together with text that is not
// a well formed description at all.
class SdpValidation {
 public:
  // Why webrtcbin must not be given this remote description; empty when it
  // may. `local` is the connection's latest local description (empty before
  // the first), which a re-offer is checked against.
  static std::string problemOf(const std::string& sdp, SdpType type, const std::string& local);
};

}  // namespace rtc
