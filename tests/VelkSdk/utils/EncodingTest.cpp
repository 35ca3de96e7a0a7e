/*
 * Checks the Base64, hex, HMAC and UUID helpers against fixed tables, the openssl command line
 * tool and the format of the result. OpensslHmac gives an independent digest to compare with, so
 * the HMAC test needs openssl on the path. The UUID test generates on several threads at once and
 * looks at the results only after joining them.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <thread>

#include "utils/base64_utils.h"
#include "utils/crypto_utils.h"

namespace velksdk {
namespace {

TEST(Base64Test, RoundTripTable) {
  // The last row gives its length because the bytes start with a zero, which would end a C string.
  // Its 24 bits split into 0, 15, 63 and 62, that is A, P, / and +, which covers the last two
  // characters of the alphabet.
  struct Case { std::string bytes; std::string text; };
  const Case cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe", 3), "AP/+"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Utils::Base64Encode(c.bytes), c.text);
    EXPECT_EQ(Base64Utils::Base64Decode(c.text), c.bytes) << c.text;
  }
  std::string all;
  // Each byte value once, so a sign or zero-byte mistake would show.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(Base64Utils::Base64Decode(Base64Utils::Base64Encode(all)), all);
}

TEST(Base64Test, DecodeStopsSilently) {
  // Decoding ends at the first character outside the alphabet, padding included, and keeps what it
  // has; no error is reported.
  EXPECT_EQ(Base64Utils::Base64Decode("Zm9v=Zm9v"), "foo");
  EXPECT_EQ(Base64Utils::Base64Decode("Zm9v\nYmFy"), "foo");
  EXPECT_EQ(Base64Utils::Base64Decode("Zm9vY"), "foo");   // a lone trailing character gives nothing
  EXPECT_EQ(Base64Utils::Base64Decode("{\"sdp\":1}"), "");
  // Missing padding is accepted: two trailing characters carry 12 bits, enough for one more byte.
  EXPECT_EQ(Base64Utils::Base64Decode("Zm9vYm"), "foob");
}

TEST(HexTest, BytesToHex) {
  // 171 is 0xab, and 1 keeps its leading zero. Digits are lower case.
  EXPECT_EQ(BytesToHex({1, 171}), "01ab");
  EXPECT_EQ(BytesToHex({}), "");
  EXPECT_EQ(BytesToHex({0, 255, 16}), "00ff10");
}

// The key stands in single quotes in a shell command, so it must not contain one. Returns "" when
// the temporary file cannot be made.
std::string OpensslHmac(const std::string& data, const std::string& key) {
  char path[] = "/tmp/velk-hmac-XXXXXX";
  int fd = ::mkstemp(path);
  if (fd < 0) return "";
  ::close(fd);
  // The temporary stream closes at the end of this statement, so the data is on disk before
  // openssl reads it.
  std::ofstream(path, std::ios::binary) << data;
  std::string command = "openssl dgst -sha256 -hmac '" + key + "' -r " + path;
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), pipe)) out += buffer;
    ::pclose(pipe);
  }
  ::unlink(path);
  // With -r the digest comes first, then a space and the file name.
  return out.substr(0, out.find(' '));
}

TEST(CryptoTest, HmacMatchesOpensslOverFirst128Bytes) {
  const std::string key = "report-key";
  const std::string shortData = "{\"a\":1}";
  EXPECT_EQ(CrptoUtils::HmacSha256(shortData, key), OpensslHmac(shortData, key));

  // Both long inputs share their first 128 bytes and differ only after them. Equal digests, which
  // also match openssl over `head` alone, show that the rest does not count.
  std::string head(128, 'h');
  std::string longA = head + "tail one";
  std::string longB = head + "another tail";
  std::string digest = CrptoUtils::HmacSha256(longA, key);
  // 32 bytes written as hex digits.
  EXPECT_EQ(digest.size(), 64u);
  EXPECT_EQ(digest, CrptoUtils::HmacSha256(longB, key));
  EXPECT_EQ(digest, OpensslHmac(head, key));
  EXPECT_NE(digest, CrptoUtils::HmacSha256(longA, "other-key"));
  EXPECT_EQ(CrptoUtils::HmacSha256("", key), OpensslHmac("", key));
}

// The ASSERT leaves only this helper, but it keeps the fixed indexes below within the string.
void ExpectUuidShape(const std::string& uuid) {
  ASSERT_EQ(uuid.size(), 36u);
  for (size_t i = 0; i < uuid.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(uuid[i], '-') << uuid;
    } else {
      EXPECT_NE(std::string("0123456789abcdef").find(uuid[i]), std::string::npos) << uuid;
    }
  }
  // Index 14 holds the version. Index 19 holds the variant, whose top two bits are 10, hence 8, 9,
  // a or b.
  EXPECT_EQ(uuid[14], '4') << uuid;
  EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos) << uuid;
}

TEST(CryptoTest, UuidV4ShapeAndUniquenessAcrossThreads) {
  std::vector<std::vector<std::string>> perThread(8);
  std::vector<std::thread> threads;
  // Each thread fills a vector of its own, and `perThread` is not resized meanwhile, so no lock is
  // needed.
  for (auto& ids : perThread) {
    threads.emplace_back([&ids] {
      for (int i = 0; i < 500; ++i) ids.push_back(CrptoUtils::Generate_UUID_v4());
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::string> all;
  for (const auto& ids : perThread) {
    for (const auto& id : ids) {
      ExpectUuidShape(id);
      all.insert(id);
    }
  }
  // 8 threads with 500 ids each; a single duplicate would make the set smaller.
  EXPECT_EQ(all.size(), 4000u);
}

}  // namespace
}  // namespace velksdk
