/*
 * Looks headers up by lower-cased name and picks the response headers to keep; a lookup finds only
 * entries that were stored under a lower-case name.
 */
#include "core/http/HttpHeaders.h"

#include <algorithm>

namespace corvane {

std::string HttpHeaders::get(const std::string& name) const {
  std::string lower = name;
  // Only ASCII letters change, whatever the locale.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  auto it = find(lower);
  return it == end() ? std::string() : it->second;
}

bool HttpHeaders::isCaptured(const std::string& lowerName) {
  return lowerName == "location" || lowerName == "eo-log-uuid" || lowerName == "retry-after" ||
         lowerName.compare(0, 6, "x-rtc-") == 0;
}

}  // namespace corvane
