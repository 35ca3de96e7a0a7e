#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velksdk {

// Two lower-case hex digits per byte, no separators.
std::string BytesToHex(const std::vector<uint8_t>& bytes);

// (The name is the library's own spelling.)
class CrptoUtils {
 public:
  // HMAC-SHA256 over the first 128 bytes of data (the signature the service
  // checks), as 64 lower-case hex digits.
  static std::string HmacSha256(const std::string& data, const std::string& key);
  // HMAC-SHA256 over all of data, as 64 lower-case hex digits.
  static std::string HmacSha256Whole(const std::string& data, const std::string& key);
  static std::string Generate_UUID_v4();
};

}  // namespace velksdk
