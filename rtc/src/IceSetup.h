#pragma once

#include <string>
#include <vector>

#include "rtc/Configuration.h"
#include "rtc/RtcTypes.h"

typedef struct _GstElement GstElement;

namespace rtc {

class Logger;

// ICE servers, policies and the local-address list of one webrtcbin.
class IceSetup {
 public:
  // webrtcbin's form of a STUN/TURN url ("stun://h:p", "turn://user:pass@h:p?..."); empty when malformed.
  static std::string serverUri(const std::string& url, const std::string& user,
                               const std::string& password);
  static RtcError apply(GstElement* webrtc, const Configuration& config,
                        const std::vector<std::string>& localAddresses, const Logger& logger);
};

}  // namespace rtc
