#pragma once

#include <map>
#include <string>

namespace corvane {

// Response headers kept by the asynchronous client, by lower-case name.
class HttpHeaders : public std::map<std::string, std::string> {
 public:
  // The value of a header (name compared in lower case), or "".
  std::string get(const std::string& name) const;

  // Only these are kept: location, eo-log-uuid, retry-after and x-rtc-*.
  static bool isCaptured(const std::string& lowerName);
};

}  // namespace corvane
