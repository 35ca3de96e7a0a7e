/*
 * Pins the text format of AESUtil, which is the Base64 IV, a colon, then the Base64 ciphertext
 * with its tag, under a key that is the SHA-256 of the password. Compatibility is checked in both
 * directions against Python's AESGCM, by a fixed vector and by a live call. Failed decryption is
 * expected to give an empty string, not an exception.
 */
#include "core/engine/AESUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

using corvane::AESUtil;

namespace {

// Made with python3-cryptography (AESGCM, key = sha256(b"PAD-0042"),
// IV bytes 1..12, no associated data).
constexpr const char* kVector =
    "AQIDBAUGBwgJCgsM:J+Hwsk2FS6VF/R4BKX5mAkCj4SwB0cm+PD5PVsDc71q1seDCZbWVBCPN7l6PpDTWBMcOXEr60rIwdw==";
constexpr const char* kPlain = "wss://127.0.0.1:9443/signal?room=7 — 雲";

TEST(AESUtil, DecryptsAVectorOfAnIndependentTool) {
  EXPECT_EQ(AESUtil::Decrypt(kVector, "PAD-0042"), kPlain);
  EXPECT_EQ(AESUtil::Decrypt(kVector, "PAD-0043"), "");
}

// The replacement always differs from the original: 'A' becomes 'B' and anything else becomes 'A'.
// This holds for the last character before "==" too, where only the top two of six bits count: 'w'
// is 110000 and 'A' is 000000, so the decoded byte changes.
TEST(AESUtil, AnyChangedCharacterOfTheCiphertextGivesEmpty) {
  const std::string text = kVector;
  const size_t colon = text.find(':');
  // Skip the padding at the end: changing it does not change the bytes.
  for (size_t i = colon + 1; i < text.size() && text[i] != '='; ++i) {
    std::string changed = text;
    changed[i] = changed[i] == 'A' ? 'B' : 'A';
    EXPECT_EQ(AESUtil::Decrypt(changed, "PAD-0042"), "") << "position " << i;
  }
}

TEST(AESUtil, MalformedTextsGiveEmpty) {
  const std::string text = kVector;
  const std::string sealed = text.substr(text.find(':') + 1);
  // In order: an empty IV, no colon at all, a ciphertext of 3 bytes that is shorter than the
  // 16-byte GCM tag, a lone colon, and nothing.
  for (const std::string& bad : {":" + sealed, sealed, std::string("AQIDBAUGBwgJCgsM:AAAA"), std::string(":"),
                                 std::string("")})
    EXPECT_EQ(AESUtil::Decrypt(bad, "PAD-0042"), "") << bad;
  EXPECT_EQ(AESUtil::Decrypt(kVector, ""), "");
}

TEST(AESUtil, EncryptRoundTripsWithAFreshIv) {
  const std::string a = AESUtil::Encrypt("hello", "pw");
  const std::string b = AESUtil::Encrypt("hello", "pw");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find(':'), 16u);  // Base64 of a 12-byte IV
  EXPECT_EQ(AESUtil::Decrypt(a, "pw"), "hello");
  EXPECT_EQ(AESUtil::Decrypt(a, "other"), "");
  EXPECT_EQ(AESUtil::Encrypt("", "pw"), "");
  EXPECT_EQ(AESUtil::Encrypt("x", ""), "");
}

TEST(AESUtil, IndependentToolDecryptsOurText) {
  const std::string text = AESUtil::Encrypt(kPlain, "PAD-0042");
  // The text holds only Base64 characters and a colon, so it needs no escaping inside the single
  // quotes. Python's decrypt raises on a wrong tag, which leaves stdout empty and fails the
  // comparison.
  const std::string command =
      "/usr/bin/python3 -c \"import sys,hashlib,base64\n"
      "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
      "iv,ct=[base64.b64decode(p) for p in sys.argv[1].split(':')]\n"
      "sys.stdout.write(AESGCM(hashlib.sha256(b'PAD-0042').digest()).decrypt(iv,ct,None).decode())\" '" +
      text + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string out;
  char buffer[256];
  while (size_t n = fread(buffer, 1, sizeof(buffer), pipe.get())) out.append(buffer, n);
  EXPECT_EQ(out, kPlain);
}

TEST(AESUtil, Base64SkipsForeignCharacters) {
  EXPECT_EQ(AESUtil::Base64Encode("any carnal pleas"), "YW55IGNhcm5hbCBwbGVhcw==");
  EXPECT_EQ(AESUtil::Base64Decode("YW55 IGNh\ncm5h bCBw bGVhcw=="), "any carnal pleas");
  // The explicit length 3 is needed because the first byte is NUL, which would end a plain C
  // string at once.
  EXPECT_EQ(AESUtil::Base64Decode(AESUtil::Base64Encode(std::string("\0\xff\x01", 3))), std::string("\0\xff\x01", 3));
}

TEST(AESUtil, KeyIsSha256OfThePassword) {
  // The expected text is the Base64 of the standard SHA-256 digest of "abc", so no salt or
  // iteration may enter the key.
  EXPECT_EQ(AESUtil::Base64Encode(corvane::GetKeyFromPassword("abc")),
            "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
  EXPECT_EQ(corvane::GenerateIV(12).size(), 12u);
}

}  // namespace
