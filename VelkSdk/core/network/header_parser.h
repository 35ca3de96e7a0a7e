#pragma once

#include <map>
#include <string>
#include <vector>

namespace velksdk {

class HeaderParser {
 public:
  // "Name: value" lines to a map: value without surrounding blanks; lines
  // without a colon or with an empty name are skipped; later lines win.
  static std::map<std::string, std::string> Convert(const std::vector<std::string>& lines);
  // One received header line into the map (trailing CR/LF dropped, value
  // trimmed of blanks); lines without a colon are ignored.
  static void Store(const char* data, size_t size, std::map<std::string, std::string>& headers);
};

}  // namespace velksdk
