#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvane::vornprobe {

// STUN messages as the edge round-trip probe needs them: a binding request
// with short-term MESSAGE-INTEGRITY and FINGERPRINT, and the check of the answer.
namespace stun {

constexpr uint16_t kBindingRequest = 0x0001;
constexpr uint16_t kBindingSuccess = 0x0101;
constexpr uint16_t kUsername = 0x0006;
constexpr uint16_t kMessageIntegrity = 0x0008;
constexpr uint16_t kPriority = 0x0024;
constexpr uint16_t kFingerprint = 0x8028;
constexpr uint16_t kIceControlling = 0x802A;
constexpr size_t kHeaderSize = 20;
constexpr size_t kTransactionIdSize = 12;

using Attribute = std::pair<uint16_t, std::string>;

// Header, the attributes in order (padded with `pad`), then MESSAGE-INTEGRITY
// keyed by `password` and FINGERPRINT. An empty text when the input cannot form a message.
std::string encode(uint16_t type, const std::string& transactionId, const std::vector<Attribute>& attributes,
                   const std::string& password, char pad = '\0');

// The probe's request: USERNAME, PRIORITY 1, ICE-CONTROLLING with the tie-breaker.
std::string bindingRequest(const std::string& transactionId, const std::string& username,
                           const std::string& password, uint64_t tieBreaker);

// Well-formed framing and a MESSAGE-INTEGRITY that verifies (and a FINGERPRINT that matches, when present).
bool verify(const std::string& message, const std::string& password);

// A Binding Success Response to the given transaction that verifies with the password.
bool isBindingSuccessFor(const std::string& message, const std::string& transactionId, const std::string& password);

std::string bigEndian32(uint32_t value);
std::string bigEndian64(uint64_t value);

}  // namespace stun
}  // namespace corvane::vornprobe
