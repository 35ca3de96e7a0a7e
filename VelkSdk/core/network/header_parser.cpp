/*
 * Turns raw header lines into a name-to-value map, from a whole list or one received line at a
 * time; both ways end in StoreLine.
 */
#include "core/network/header_parser.h"

namespace velksdk {
namespace {

std::string TrimSpaces(const std::string& text) {
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(' ');
  return text.substr(begin, end - begin + 1);
}

void StoreLine(const std::string& line, std::map<std::string, std::string>& headers) {
  // Only the first colon splits: "Host: a:80" gives "a:80". Names keep their case, so "Host" and
  // "host" are separate keys.
  size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0) return;
  headers[line.substr(0, colon)] = TrimSpaces(line.substr(colon + 1));
}

}  // namespace

std::map<std::string, std::string> HeaderParser::Convert(const std::vector<std::string>& lines) {
  std::map<std::string, std::string> headers;
  for (const auto& line : lines) StoreLine(line, headers);
  return headers;
}

void HeaderParser::Store(const char* data, size_t size, std::map<std::string, std::string>& headers) {
  // The length comes from size, so data needs no terminating zero.
  std::string line(data, size);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  StoreLine(line, headers);
}

}  // namespace velksdk
