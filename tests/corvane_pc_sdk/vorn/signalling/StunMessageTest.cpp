/*
 * Checks the STUN encoder and verifier byte for byte, first against published sample messages and
 * then on a probe request built here. The samples are written as hex and decoded once into
 * constants that the tests share. Encoding must reproduce the sample request exactly; verification
 * must accept the intact samples and refuse altered ones. The last test reads a generated request
 * at fixed offsets, so a change in attribute order or padding shows up there.
 */
#include <gtest/gtest.h>

#include <string>

#include "probe/StunMessage.h"

namespace {

using namespace corvane::vornprobe;

std::string fromHex(const std::string& hex) {
  std::string out;
  // Two hex digits make one byte. The bound i + 1 < size drops an unpaired last digit instead of
  // reading past the end.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// RFC 5769 test vectors (short-term credentials).
const std::string kPassword = "VOgYmcXo6WrTqBz/QlBxDz";
const std::string kTransaction = fromHex("b7e7a701bc34d686fa87dfae");
const std::string kSampleRequest = fromHex(
    "000100582112a442b7e7a701bc34d686fa87dfae"
    "802200105354554e207465737420636c69656e74"
    "002400046e0001ff"
    "80290008932ff9b151263b36"
    "000600096576746a3a68367659202020"
    "000800149aeaa70cbfd8cb56781ef2b5b2d3f249c1b571a2"
    "80280004e57a3bcf");
const std::string kSampleIpv4Response = fromHex(
    "0101003c2112a442b7e7a701bc34d686fa87dfae"
    "8022000b7465737420766563746f7220"
    "002000080001a147e112a643"
    "000800142b91f599fd9e90c38c7489f92af9ba53f06be7d7"
    "80280004c07d4c96");

TEST(VornStun, EncoderReproducesTheSampleRequest) {
  // The list names four attributes; encode itself appends the integrity and fingerprint
  // attributes. The last argument is the padding byte: the sample fills its 9-byte username up to
  // 12 with spaces (202020), where the probe request below uses zeros.
  const std::string encoded = stun::encode(stun::kBindingRequest, kTransaction,
                                           {{0x8022, "STUN test client"},
                                            {stun::kPriority, stun::bigEndian32(0x6e0001ff)},
                                            {0x8029, stun::bigEndian64(0x932ff9b151263b36)},
                                            {stun::kUsername, "evtj:h6vY"}},
                                           kPassword, ' ');
  EXPECT_EQ(encoded, kSampleRequest);
}

TEST(VornStun, VerifiesTheSamplesAndRejectsTampering) {
  struct Case {
    const char* name;
    std::string message;
    std::string password;
    bool ok;
  };
  std::string flipped = kSampleRequest;
  // Offset 30 lies inside the first attribute's value, which starts at 24 after the 20-byte header
  // and a 4-byte attribute header.
  flipped[30] ^= 0x01;
  std::string badFingerprint = kSampleRequest;
  // The last byte belongs to the fingerprint, which follows the integrity attribute, so the
  // integrity value itself still matches and the fingerprint check has to refuse the message.
  badFingerprint.back() ^= 0x01;
  const Case cases[] = {
      {"request", kSampleRequest, kPassword, true},
      {"IPv4 response", kSampleIpv4Response, kPassword, true},
      {"wrong password", kSampleRequest, "VOoXazZo0ZxTqFa/ItCaWa", false},
      {"flipped body byte", flipped, kPassword, false},
      {"bad fingerprint", badFingerprint, kPassword, false},
      {"truncated", kSampleRequest.substr(0, kSampleRequest.size() - 4), kPassword, false},
      {"header only", kSampleRequest.substr(0, 19), kPassword, false},
      {"no integrity", fromHex("00e316c2290ee0f9c43d81c7a0892434a1b47492"), kPassword, false},
  };
  for (const Case& c : cases) EXPECT_EQ(stun::verify(c.message, c.password), c.ok) << c.name;
}

TEST(VornStun, BindingSuccessMustAnswerOurTransaction) {
  EXPECT_TRUE(stun::isBindingSuccessFor(kSampleIpv4Response, kTransaction, kPassword));
  EXPECT_FALSE(stun::isBindingSuccessFor(kSampleIpv4Response, fromHex("000000000000000000000000"), kPassword));
  // The request has the same transaction id and password as the response, so the message type
  // alone must rule it out.
  EXPECT_FALSE(stun::isBindingSuccessFor(kSampleRequest, kTransaction, kPassword)) << "a request is no answer";
}

TEST(VornStun, ProbeRequestCarriesItsAttributesInOrder) {
  const std::string request = stun::bindingRequest(kTransaction, "user:frag", "made-up-password", 1);
  ASSERT_TRUE(stun::verify(request, "made-up-password"));
  EXPECT_EQ(request.substr(0, 2), fromHex("0001"));
  // USERNAME (9 bytes, zero padded), PRIORITY 1, ICE-CONTROLLING 1, MESSAGE-INTEGRITY, FINGERPRINT.
  EXPECT_EQ(request.substr(20, 16), fromHex("00060009") + "user:frag" + std::string(3, '\0'));
  // Offsets follow from the sizes: 20 for the header plus 16 for the padded username gives 36,
  // plus 8 gives 44, plus 12 gives 56, plus 24 for the integrity attribute gives 80, plus 8 for
  // the fingerprint gives 88.
  EXPECT_EQ(request.substr(36, 8), fromHex("0024000400000001"));
  EXPECT_EQ(request.substr(44, 12), fromHex("802a00080000000000000001"));
  EXPECT_EQ(request.substr(56, 4), fromHex("00080014"));
  EXPECT_EQ(request.substr(80, 4), fromHex("80280004"));
  EXPECT_EQ(request.size(), 88u);
  EXPECT_TRUE(stun::encode(1, "short", {}, "p").empty()) << "the transaction id is 96 bits";
}

}  // namespace
