#include "VornAccessInfo.h"

#include <cstdint>
#include <random>

namespace corvane {

std::string VornGenerateUuidV4() {
  std::random_device device("/dev/urandom");
  std::mt19937_64 generator(static_cast<std::mt19937_64::result_type>(device()));
  uint8_t bytes[16];
  for (int half = 0; half < 2; ++half) {
    const uint64_t value = generator();
    for (int i = 0; i < 8; ++i) bytes[half * 8 + i] = uint8_t(value >> (56 - 8 * i));
  }
  bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);
  bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);

  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace corvane
