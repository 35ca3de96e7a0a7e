#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <json/value.h>

#include "utils/instance_access_info.h"

namespace velksdk {

class StringUtil {
 public:
  static std::string Join(const char** items, int count);
  static std::string Join(const std::vector<std::string>& items, const std::string& separator);
  // Compact JSON text (no indentation, no line breaks); text that is not
  // well-formed UTF-8 is written as ToWellFormedUtf8 makes it.
  static std::string ToJsonString(const Json::Value& value);
  // The text with each ill-formed part (a bad byte, or a sequence cut short)
  // replaced by U+FFFD; well-formed text comes back unchanged.
  static std::string ToWellFormedUtf8(const std::string& text);
  static std::string UrlEncode(const std::string& text);
  // Percent-encoded JSON of the instance's access fields, or "" when one is missing.
  static std::string BuildInstanceAccessInfoParam(const InstanceAccessInfo& info);
  // "01 AB ... (truncated, total 3 bytes)" style dump of at most max_bytes bytes.
  static std::string ToHexString(const uint8_t* data, size_t length, size_t max_bytes);
  // SSRC to label of the "a=ssrc:<ssrc> label:<label>" lines of an SDP.
  static std::map<std::string, std::string> ParseSsrcLabels(const std::string& sdp);
};

}  // namespace velksdk
