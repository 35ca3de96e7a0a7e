#pragma once

#include "corvane/Export.h"

#include <cstdint>
#include <string>

namespace corvane {

// Start parameters of one phone session. The program fills it; the phone
// client copies it on start and into every back-end session it creates.
struct CORVANE_API PhoneConfig {
  PhoneConfig();
  PhoneConfig(const PhoneConfig& other);
  PhoneConfig& operator=(const PhoneConfig& other);

  std::string padCode;
  std::string userId;
  std::string token;     // service credential, sent as the token request's header; never logged
  std::string uuid;      // machine id
  std::string eventUid;  // id of this connection attempt
  int resolution = 0;
  int frameRate = 0;
  int bitrate = 0;
  int expireTime = 0;        // s
  int idleExpireTime = 300;  // s; outside 1..86400 the client uses 300
  // Timing facts for the Vorn leg's connect statistics (wall ms unless noted).
  int64_t pullRequestedAtMs = 0;
  int64_t cloudCredentialMs = -1;  // duration; -1 = not measured
  int64_t tokenSignMs = -1;        // duration, set on the token reply
  int64_t cloudCredentialStartedAtMs = 0;
  int64_t tokenSignStartedAtMs = 0;
  int64_t tokenSignEndedAtMs = 0;
};

}  // namespace corvane
