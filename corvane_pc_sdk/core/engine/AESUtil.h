#pragma once

#include <cstddef>
#include <string>

namespace corvane {

// The 32-byte AES key for a password: SHA-256 of its bytes.
std::string GetKeyFromPassword(const std::string& password);
// length random bytes from an auto-seeded pool.
std::string GenerateIV(size_t length);

// AES-256-GCM over short texts in the printable form
// Base64(IV) ":" Base64(ciphertext + 16-byte tag). Failures give "".
class AESUtil {
 public:
  static std::string Base64Encode(const std::string& bytes);
  // Characters outside the Base64 alphabet are skipped.
  static std::string Base64Decode(const std::string& text);
  static std::string Encrypt(const std::string& plaintext, const std::string& password);
  static std::string Decrypt(const std::string& text, const std::string& password);
};

}  // namespace corvane
