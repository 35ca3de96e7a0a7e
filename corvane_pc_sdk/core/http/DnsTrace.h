#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Reads libcurl's informational trace of one request for what the name lookup
// found: the resolved addresses and whether they came from the DNS cache.
class DnsTrace {
 public:
  static constexpr size_t kMaxAddresses = 16;

  // One informational text line, with its line end.
  void feed(std::string_view line);

  const std::vector<std::string>& addresses() const { return addresses_; }
  bool cacheHit() const { return cacheHit_; }

 private:
  void addAddresses(std::string_view list);

  std::vector<std::string> addresses_;
  bool cacheHit_ = false;
};

}  // namespace corvane
