/*
 * Builds and checks STUN messages held as plain byte strings. encode writes the header and
 * attributes and then appends the integrity and fingerprint attributes, in that order, because the
 * second covers the first. verify walks the same layout in reverse roles, recomputing both values
 * from the received bytes. Both sides patch the header's length field before the HMAC, so a change
 * to that arithmetic in one must be matched in the other.
 */
#include "StunMessage.h"

#include <cryptopp/hmac.h>
#include <cryptopp/misc.h>
#include <cryptopp/sha.h>
#include <zlib.h>

namespace corvane::vornprobe::stun {
namespace {

constexpr uint32_t kMagicCookie = 0x2112A442;
constexpr uint32_t kFingerprintXor = 0x5354554E;
constexpr size_t kIntegritySize = 20;

// Reads two bytes in network order without a bounds check; callers must make sure that at + 1 lies
// inside data. The uint8_t casts keep bytes above 0x7F from being sign-extended.
uint16_t read16(const std::string& data, size_t at) {
  return static_cast<uint16_t>((uint8_t(data[at]) << 8) | uint8_t(data[at + 1]));
}

uint32_t read32(const std::string& data, size_t at) {
  return (uint32_t(read16(data, at)) << 16) | read16(data, at + 2);
}

std::string bigEndian16(uint16_t value) {
  return std::string{static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

// The length sits in bytes 2 and 3 of the header and excludes the 20 header bytes, so message must
// already hold a header.
void setLength(std::string& message, size_t bodyLength) {
  const std::string length = bigEndian16(static_cast<uint16_t>(bodyLength));
  message[2] = length[0];
  message[3] = length[1];
}

std::string hmacSha1(const std::string& key, const std::string& data) {
  CryptoPP::HMAC<CryptoPP::SHA1> mac(reinterpret_cast<const CryptoPP::byte*>(key.data()), key.size());
  std::string digest(CryptoPP::HMAC<CryptoPP::SHA1>::DIGESTSIZE, '\0');
  mac.CalculateDigest(reinterpret_cast<CryptoPP::byte*>(&digest[0]),
                      reinterpret_cast<const CryptoPP::byte*>(data.data()), data.size());
  return digest;
}

uint32_t fingerprint(const std::string& data) {
  return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()))) ^
         kFingerprintXor;
}

}  // namespace

std::string bigEndian32(uint32_t value) { return bigEndian16(uint16_t(value >> 16)) + bigEndian16(uint16_t(value)); }

std::string bigEndian64(uint64_t value) { return bigEndian32(uint32_t(value >> 32)) + bigEndian32(uint32_t(value)); }

std::string encode(uint16_t type, const std::string& transactionId, const std::vector<Attribute>& attributes,
                   const std::string& password, char pad) {
  if (transactionId.size() != kTransactionIdSize) return std::string();
  std::string message = bigEndian16(type) + bigEndian16(0) + bigEndian32(kMagicCookie) + transactionId;
  for (const auto& [attributeType, value] : attributes) {
    // The size field of an attribute has 16 bits.
    if (value.size() > 0xFFFF) return std::string();
    message += bigEndian16(attributeType) + bigEndian16(static_cast<uint16_t>(value.size())) + value;
    // Pads to a multiple of four: a 5-byte value gets 3 bytes, an 8-byte one none. The size field
    // written above still holds the unpadded size.
    message.append((4 - value.size() % 4) % 4, pad);
  }
  // The two closing attributes take 24 bytes (4 + 20) and 8 bytes (4 + 4); the total must fit the
  // 16-bit length.
  if (message.size() - kHeaderSize + 24 + 8 > 0xFFFF) return std::string();
  // The length counts up to the attribute being computed, as if it were last.
  setLength(message, message.size() - kHeaderSize + 4 + kIntegritySize);
  const std::string integrity = hmacSha1(password, message);
  message += bigEndian16(kMessageIntegrity) + bigEndian16(kIntegritySize) + integrity;
  // The 8 bytes of FINGERPRINT are counted before the checksum is taken, because the receiver
  // computes it over a header that already holds the final length.
  setLength(message, message.size() - kHeaderSize + 8);
  const uint32_t crc = fingerprint(message);
  message += bigEndian16(kFingerprint) + bigEndian16(4) + bigEndian32(crc);
  return message;
}

std::string bindingRequest(const std::string& transactionId, const std::string& username, const std::string& password,
                           uint64_t tieBreaker) {
  return encode(kBindingRequest, transactionId,
                {{kUsername, username}, {kPriority, bigEndian32(1)}, {kIceControlling, bigEndian64(tieBreaker)}},
                password);
}

bool verify(const std::string& message, const std::string& password) {
  // The top two bits of a STUN message are zero, which tells it apart from other protocols on the
  // same port.
  if (message.size() < kHeaderSize || (uint8_t(message[0]) & 0xC0) != 0) return false;
  if (read32(message, 4) != kMagicCookie) return false;
  const size_t length = read16(message, 2);
  // The stated length must match the data exactly, so cut-off messages and trailing bytes are both
  // refused.
  if (length % 4 != 0 || kHeaderSize + length != message.size()) return false;
  bool integrityOk = false;
  size_t at = kHeaderSize;
  while (at + 4 <= message.size()) {
    const uint16_t type = read16(message, at);
    const size_t size = read16(message, at + 2);
    // Sizes round up to the next multiple of four, so 5 becomes 8. The check that follows keeps
    // the reads of the value inside the message.
    const size_t padded = (size + 3) / 4 * 4;
    if (at + 4 + padded > message.size()) return false;
    if (type == kMessageIntegrity) {
      if (size != kIntegritySize) return false;
      std::string covered = message.substr(0, at);
      // The sender computed the HMAC before FINGERPRINT existed, so the length is set back to end
      // at this attribute. With the attribute at offset 40 it becomes 40 + 4 + 20 - 20 = 44.
      setLength(covered, at + 4 + kIntegritySize - kHeaderSize);
      const std::string expected = hmacSha1(password, covered);
      // Compares in constant time, so the duration does not reveal how many bytes matched.
      integrityOk = CryptoPP::VerifyBufsEqual(reinterpret_cast<const CryptoPP::byte*>(expected.data()),
                                              reinterpret_cast<const CryptoPP::byte*>(message.data() + at + 4),
                                              kIntegritySize);
      if (!integrityOk) return false;
    } else if (type == kFingerprint) {
      if (size != 4 || at + 8 != message.size()) return false;
      // FINGERPRINT must be the last attribute, and it does not count without a MESSAGE-INTEGRITY
      // verified before it.
      return integrityOk && fingerprint(message.substr(0, at)) == read32(message, at + 4);
    } else if (integrityOk) {
      return false;  // only FINGERPRINT may follow MESSAGE-INTEGRITY
    }
    at += 4 + padded;
  }
  // Reached when there is no FINGERPRINT; a message without MESSAGE-INTEGRITY fails here.
  return integrityOk && at == message.size();
}

bool isBindingSuccessFor(const std::string& message, const std::string& transactionId, const std::string& password) {
  // The size check must come first, as read16 and compare rely on a full header. Type and
  // transaction are compared before the costlier HMAC in verify.
  if (message.size() < kHeaderSize || read16(message, 0) != kBindingSuccess) return false;
  if (message.compare(8, kTransactionIdSize, transactionId) != 0) return false;
  return verify(message, password);
}

}  // namespace corvane::vornprobe::stun
