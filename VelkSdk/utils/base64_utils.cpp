/*
 * Converts between byte strings and Base64 text, moving three bytes or four characters at a time
 * through the low 24 bits of an integer. Decoding has no error result: it returns the bytes
 * complete up to the point where it stopped.
 */
#include "utils/base64_utils.h"

#include <cstdint>

namespace velksdk {
namespace {

const std::string kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int ValueOf(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  // The padding sign also ends up here, which is how decoding stops at it.
  return -1;
}

}  // namespace

std::string Base64Utils::Base64Encode(const std::string& bytes) {
  std::string text;
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  text.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t n = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) |
                 uint8_t(bytes[i + 2]);
    text += kAlphabet[(n >> 18) & 63];
    text += kAlphabet[(n >> 12) & 63];
    text += kAlphabet[(n >> 6) & 63];
    text += kAlphabet[n & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    // Missing bytes count as zero bits. The single byte 77 gives the values 19 and 16, so the text
    // is "TQ==".
    uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
    if (rest == 2) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    text += kAlphabet[(n >> 18) & 63];
    text += kAlphabet[(n >> 12) & 63];
    text += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

std::string Base64Utils::Base64Decode(const std::string& text) {
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  uint32_t group = 0;
  int count = 0;
  for (unsigned char c : text) {
    int value = ValueOf(c);
    if (value < 0) break;
    group = (group << 6) | uint32_t(value);
    if (++count == 4) {
      bytes += char((group >> 16) & 0xFF);
      bytes += char((group >> 8) & 0xFF);
      bytes += char(group & 0xFF);
      group = 0;
      count = 0;
    }
  }
  // Two characters left over carry 12 bits, one byte and 4 spare bits; three carry 18 bits, two
  // bytes and 2 spare bits. One alone has 6 bits, too few for a byte, and is dropped.
  if (count == 2) {
    bytes += char((group >> 4) & 0xFF);
  } else if (count == 3) {
    bytes += char((group >> 10) & 0xFF);
    bytes += char((group >> 2) & 0xFF);
  }
  return bytes;
}

}  // namespace velksdk
