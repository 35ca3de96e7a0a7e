#pragma once

#include <string>

namespace rtc {

// Checks a remote description before webrtcbin reads it. webrtcbin 1.22
// asserts on some shapes of SDP (an abort on its own thread that nothing can
// catch), so each such shape is refused here, together with text that is not
// a well formed description at all.
class SdpValidation {
 public:
  // Why webrtcbin must not be given this description; empty when it may.
  static std::string problemOf(const std::string& sdp);
};

}  // namespace rtc
