/*
 * Encrypts and decrypts text with AES-GCM under a key hashed from a password. Encrypt writes the
 * IV in Base64, a colon, then ciphertext and tag in Base64; Decrypt takes that form apart and
 * rebuilds the key. Both return an empty string on empty input and on a Crypto++ exception, so the
 * result alone does not tell these cases apart.
 */
#include "core/engine/AESUtil.h"

#include <cryptopp/aes.h>
#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/gcm.h>
#include <cryptopp/osrng.h>
#include <cryptopp/sha.h>

#include <iostream>

namespace corvane {
namespace {
constexpr int kTagSize = 16;
constexpr size_t kIvSize = 12;
}  // namespace

// SHA-256 gives 32 bytes whatever the password's length, which selects AES-256. Equal passwords
// give equal keys, so Decrypt needs nothing but the password to get the key again.
std::string GetKeyFromPassword(const std::string& password) {
  std::string key;
  CryptoPP::SHA256 hash;
  // The filters own those passed to them with new, and true pumps all input at once, so key is
  // complete when the constructor returns.
  CryptoPP::StringSource source(password, true, new CryptoPP::HashFilter(hash, new CryptoPP::StringSink(key)));
  return key;
}

std::string GenerateIV(size_t length) {
  CryptoPP::AutoSeededRandomPool pool(false, 32);
  std::string iv(length, '\0');
  pool.GenerateBlock(reinterpret_cast<CryptoPP::byte*>(iv.data()), iv.size());
  return iv;
}

std::string AESUtil::Base64Encode(const std::string& bytes) {
  std::string text;
  // The last argument, false, turns off line breaks, so the result stays on one line.
  CryptoPP::StringSource source(bytes, true, new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text), false));
  return text;
}

std::string AESUtil::Base64Decode(const std::string& text) {
  std::string bytes;
  CryptoPP::StringSource source(text, true, new CryptoPP::Base64Decoder(new CryptoPP::StringSink(bytes)));
  return bytes;
}

std::string AESUtil::Encrypt(const std::string& plaintext, const std::string& password) {
  if (plaintext.empty() || password.empty()) return std::string();
  try {
    const std::string key = GetKeyFromPassword(password);
    // GCM must not use the same IV twice under one key, so each call draws a new random one and
    // sends it along with the text.
    const std::string iv = GenerateIV(kIvSize);
    CryptoPP::GCM<CryptoPP::AES>::Encryption cipher;
    cipher.SetKeyWithIV(reinterpret_cast<const CryptoPP::byte*>(key.data()), key.size(),
                        reinterpret_cast<const CryptoPP::byte*>(iv.data()), iv.size());
    std::string sealed;
    CryptoPP::StringSource source(
        plaintext, true, new CryptoPP::AuthenticatedEncryptionFilter(cipher, new CryptoPP::StringSink(sealed), false,
                                                                     kTagSize));
    // A colon is not in the Base64 alphabet, so it can part the two. For a 5-byte plaintext, 12 IV
    // bytes give 16 characters and 5 + 16 sealed bytes give 28, 45 with the colon.
    return Base64Encode(iv) + ":" + Base64Encode(sealed);
  } catch (const CryptoPP::Exception& e) {
    std::cerr << "Encryption error: " << e.what() << std::endl;
    return std::string();
  }
}

std::string AESUtil::Decrypt(const std::string& text, const std::string& password) {
  if (text.empty() || password.empty()) return std::string();
  const size_t colon = text.find(':');
  const std::string ivPart = colon == std::string::npos ? text : text.substr(0, colon);
  const std::string sealedPart = colon == std::string::npos ? text : text.substr(colon + 1);
  try {
    const std::string iv = Base64Decode(ivPart);
    const std::string sealed = Base64Decode(sealedPart);
    const std::string key = GetKeyFromPassword(password);
    CryptoPP::GCM<CryptoPP::AES>::Decryption cipher;
    cipher.SetKeyWithIV(reinterpret_cast<const CryptoPP::byte*>(key.data()), key.size(),
                        reinterpret_cast<const CryptoPP::byte*>(iv.data()), iv.size());
    std::string plaintext;
    // THROW_EXCEPTION: a bad tag throws, so nothing unverified is returned.
    CryptoPP::StringSource source(
        sealed, true,
        new CryptoPP::AuthenticatedDecryptionFilter(cipher, new CryptoPP::StringSink(plaintext),
                                                    CryptoPP::AuthenticatedDecryptionFilter::DEFAULT_FLAGS, kTagSize));
    return plaintext;
  } catch (const CryptoPP::Exception& e) {
    std::cerr << "Decryption error: " << e.what() << std::endl;
    return std::string();
  }
}

}  // namespace corvane
