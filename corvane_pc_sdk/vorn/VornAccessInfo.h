#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

#include "corvane/Export.h"

namespace corvane {

// The credential of a Vorn session as the SDK host hands it out (base64 JSON).
struct CORVANE_API VornAccessInfo {
  std::string base_url;
  std::string token;
  std::string refresh_token;
  int64_t expires_at = 0;          // wall ms; 0 or less: none given
  int64_t refresh_expires_at = 0;  // wall ms; 0 or less: none given
  std::string room_id;
  std::string uid;

  // Assigns what it read even when a required member is missing: parse into a
  // fresh record and adopt it only on success.
  bool parseFromBase64(const std::string& text);
  bool needsRefresh(int64_t nowMs, int64_t marginMs) const;
};

// A time member: integers as milliseconds, reals truncated, digit strings, or
// "%Y-%m-%dT%H:%M:%S" read as UTC (the rest of the text ignored); else fallback.
CORVANE_API int64_t parseTimeMs(const Json::Value& value, int64_t fallback);

CORVANE_API std::string VornBuildRefreshBody(const std::string& refreshToken);
// Applies the members present in a refresh reply; false (nothing applied) when it is not JSON.
CORVANE_API bool VornParseRefreshResponse(const std::string& body, VornAccessInfo& info);
// The access information with another room; the input itself when nothing changes or it cannot be read.
CORVANE_API std::string VornRewriteAccessInfoRoom(const std::string& accessInfoBase64, const std::string& room);

// A new random version-4 UUID, 36 lower-case characters in groups 8-4-4-4-12.
CORVANE_API std::string VornGenerateUuidV4();

}  // namespace corvane
