/*
 * Computes HMAC-SHA256 as hex text with OpenSSL and makes random version 4 UUIDs. Both public HMAC
 * methods use the same helper and differ in how much of the data they pass on. The UUIDs draw on
 * one engine shared by the process, so each is generated under that engine's mutex.
 */
#include "utils/crypto_utils.h"

#include <mutex>
#include <random>

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace velksdk {
namespace {

constexpr size_t kSignedPrefix = 128;

// One generator for the process, seeded once from the system's random device.
struct UuidGenerator {
  std::mutex mutex;
  // Must stay declared before the engine: members are initialized in this order, and the engine's
  // seed is read from the device.
  std::random_device device{"/dev/urandom"};
  std::mt19937 engine{device()};
  std::uniform_int_distribution<int> digit{0, 15};
  // The values 8 to 11 are those with the top bits 10, which mark the standard UUID variant; they
  // print as 8, 9, a or b.
  std::uniform_int_distribution<int> variant{8, 11};
};

UuidGenerator& Generator() {
  static UuidGenerator generator;
  return generator;
}

}  // namespace

std::string BytesToHex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

namespace {

std::string Hmac(const std::string& data, size_t length, const std::string& key) {
  std::vector<uint8_t> digest(EVP_MAX_MD_SIZE);
  unsigned int digestLength = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(data.data()), length, digest.data(), &digestLength)) {
    // An empty string signals failure; a successful result has 64 digits.
    return std::string();
  }
  // The buffer has room for the largest digest; without the cut to 32 bytes the hex text would end
  // in extra zeros.
  digest.resize(digestLength);
  return BytesToHex(digest);
}

}  // namespace

std::string CrptoUtils::HmacSha256(const std::string& data, const std::string& key) {
  // Data of 200 bytes is signed up to byte 128, and the rest does not affect the result; shorter
  // data is signed whole.
  return Hmac(data, data.size() < kSignedPrefix ? data.size() : kSignedPrefix, key);
}

std::string CrptoUtils::HmacSha256Whole(const std::string& data, const std::string& key) {
  return Hmac(data, data.size(), key);
}

std::string CrptoUtils::Generate_UUID_v4() {
  static const char kDigits[] = "0123456789abcdef";
  UuidGenerator& g = Generator();
  std::lock_guard<std::mutex> lock(g.mutex);
  std::string uuid;
  uuid.reserve(36);
  auto digits = [&](int n) {
    for (int i = 0; i < n; ++i) uuid += kDigits[g.digit(g.engine)];
  };
  digits(8);
  uuid += '-';
  digits(4);
  // The 4 is the fixed version digit, so only three random digits follow in this group.
  uuid += "-4";
  digits(3);
  uuid += '-';
  uuid += kDigits[g.variant(g.engine)];
  digits(3);
  uuid += '-';
  digits(12);
  return uuid;
}

}  // namespace velksdk
