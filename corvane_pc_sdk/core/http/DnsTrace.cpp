/*
 * Picks the result of a name lookup out of libcurl's trace text by matching fixed line beginnings
 * and endings. A cache hit sets a flag, a resolved host starts a fresh result, and address lines
 * go on to be split, normalised and stored. Lines of other kinds are ignored, so a whole trace can
 * be fed in, line by line and in order.
 */
#include "core/http/DnsTrace.h"

#include <arpa/inet.h>

#include <algorithm>

namespace corvane {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The normalised text of an IPv4 or IPv6 address, or "" when it is none.
std::string normalise(std::string_view piece) {
  // inet_pton needs a terminated string, which a view into the line does not give.
  std::string text(piece);
  unsigned char buffer[sizeof(in6_addr)];
  char out[INET6_ADDRSTRLEN];
  if (inet_pton(AF_INET, text.c_str(), buffer) == 1 && inet_ntop(AF_INET, buffer, out, sizeof(out)))
    return out;
  if (inet_pton(AF_INET6, text.c_str(), buffer) == 1 && inet_ntop(AF_INET6, buffer, out, sizeof(out)))
    return out;
  return std::string();
}

}  // namespace

void DnsTrace::feed(std::string_view line) {
  if (startsWith(line, "Hostname ") && endsWith(line, " was found in DNS cache\n")) {
    cacheHit_ = true;
  } else if (startsWith(line, "Host ") && endsWith(line, " was resolved.\n")) {
    // Addresses of an earlier lookup in the same trace, as before a redirect to another host, must
    // not mix with the new ones.
    addresses_.clear();
    cacheHit_ = false;
  } else if (startsWith(line, "IPv4: ") || startsWith(line, "IPv6: ")) {
    addAddresses(line.substr(6));
  }
}

void DnsTrace::addAddresses(std::string_view list) {
  size_t position = 0;
  while (position < list.size()) {
    size_t cut = list.find_first_of(",\r\n", position);
    std::string_view piece = list.substr(position, cut == std::string_view::npos ? std::string_view::npos : cut - position);
    std::string address = normalise(piece);
    // Text that is no address, such as "(none)", normalises to "" and is dropped here, as are
    // duplicates.
    if (!address.empty() && addresses_.size() < kMaxAddresses &&
        std::find(addresses_.begin(), addresses_.end(), address) == addresses_.end())
      addresses_.push_back(std::move(address));
    if (cut == std::string_view::npos) break;
    position = cut + 1;
    while (position < list.size() && (list[position] == ' ' || list[position] == '\r' || list[position] == '\n'))
      ++position;
  }
}

}  // namespace corvane
