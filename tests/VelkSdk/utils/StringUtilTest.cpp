/*
 * Pins down the exact output of a set of text helpers: joining, JSON writing, URL encoding, hex
 * dumps and the reading of labels from SDP text. The helpers are called without an instance and
 * compared with literal strings, so a change in spacing, key order or letter case fails a test.
 * The access-info test combines two of them, since its result is compact JSON with sorted keys
 * that is then URL-encoded.
 */
#include <gtest/gtest.h>

#include <json/json.h>

#include "support/capturing_logger.h"
#include "utils/string_util.h"

namespace velksdk {
namespace {

TEST(StringUtilTest, Join) {
  const char* items[] = {"a", "b", "c"};
  EXPECT_EQ(StringUtil::Join(items, 3), "a,b,c");
  EXPECT_EQ(StringUtil::Join(items, 0), "");
  // A null array gives empty text whatever the count says.
  EXPECT_EQ(StringUtil::Join(nullptr, 3), "");
  EXPECT_EQ(StringUtil::Join(std::vector<std::string>{"x", "y"}, " | "), "x | y");
  EXPECT_EQ(StringUtil::Join(std::vector<std::string>{"x"}, ","), "x");
  EXPECT_EQ(StringUtil::Join(std::vector<std::string>{}, ","), "");
}

TEST(StringUtilTest, ToJsonStringIsCompactAndSorted) {
  Json::Value v;
  v["b"] = 1;
  v["a"]["nested"] = Json::Value(Json::arrayValue);
  v["a"]["nested"].append("x");
  EXPECT_EQ(StringUtil::ToJsonString(v), R"({"a":{"nested":["x"]},"b":1})");
}

// Text that is not well-formed UTF-8 is written with only its bad bytes
// replaced (U+FFFD); the characters beside them stay, in values and keys.
TEST(StringUtilTest, ToJsonStringReplacesOnlyIllFormedBytes) {
  // One U+FFFD (EF BF BD) replaces each broken piece, not each byte. E2 82 is the valid start of a
  // sequence, so it gives one mark. C0 can never start a sequence and AF cannot stand alone, so
  // they give two, and ED A0 80 gives three. The NUL case needs an explicit length, or the string
  // would end at the zero byte.
  const struct {
    const char* name;
    std::string text;
    std::string read;
  } cases[] = {
      {"well-formed", "caf\xC3\xA9 au lait \xE2\x98\x95 \xF0\x9D\x84\x9E", "caf\xC3\xA9 au lait \xE2\x98\x95 \xF0\x9D\x84\x9E"},
      {"a lone bad byte", "caf\xE9 au lait", "caf\xEF\xBF\xBD au lait"},
      {"a sequence cut at the end", "5 \xE2\x82", "5 \xEF\xBF\xBD"},
      {"a sequence cut by a character", "\xF0\x9F\x98ok", "\xEF\xBF\xBDok"},
      {"a continuation byte alone", "a\x80z", "a\xEF\xBF\xBDz"},
      {"an overlong form", "\xC0\xAFz", "\xEF\xBF\xBD\xEF\xBF\xBDz"},
      {"an encoded surrogate", "\xED\xA0\x80z", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz"},
      {"a NUL inside", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    Json::Value value;
    value["text"] = c.text;
    value["list"].append(c.text);
    // The same text also serves as a key, since keys need the same repair as values.
    value[c.text] = 1;
    Json::Value read;
    // Parsing the output again makes the checks independent of whether characters are written raw
    // or as escapes.
    ASSERT_TRUE(Json::Reader().parse(StringUtil::ToJsonString(value), read)) << c.name;
    EXPECT_EQ(read["text"].asString(), c.read) << c.name;
    EXPECT_EQ(read["list"][0].asString(), c.read) << c.name;
    EXPECT_TRUE(read.isMember(c.read)) << c.name << ": the key came back as " << read.getMemberNames().back();
  }
}

TEST(StringUtilTest, UrlEncodeKeepsUnreservedOnly) {
  EXPECT_EQ(StringUtil::UrlEncode("aZ09-._~"), "aZ09-._~");
  // A space becomes %20, not a plus sign, and hex digits are upper case.
  EXPECT_EQ(StringUtil::UrlEncode("{\"a\": 1}/&"), "%7B%22a%22%3A%201%7D%2F%26");
  // The byte 0xff has to give %FF, which a sign-extended char would not.
  EXPECT_EQ(StringUtil::UrlEncode(std::string("\0\xff", 2)), "%00%FF");
}

TEST(StringUtilTest, InstanceAccessInfoParam) {
  InstanceAccessInfo info;
  info.Timestamp = 1700000000123;
  info.SecretId = "sid-secret";
  info.IP = "10.0.0.1";
  info.Sign = "sign-secret";
  info.AppId = 7;
  std::string param = StringUtil::BuildInstanceAccessInfoParam(info);
  EXPECT_EQ(param, StringUtil::UrlEncode(
                       R"({"AppId":7,"IP":"10.0.0.1","SecretId":"sid-secret","Sign":"sign-secret","Timestamp":1700000000123})"));

  auto log = test::CapturingLogger::Install();
  // An AppId of 0 counts as missing, so the result is empty and a line is logged.
  info.AppId = 0;
  EXPECT_EQ(StringUtil::BuildInstanceAccessInfoParam(info), "");
  auto lines = log->Matching("BuildInstanceAccessInfoParam() missing required fields Timestamp:");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, 4);
  EXPECT_EQ(lines[0].tag, "StringUtil");
  EXPECT_NE(lines[0].message.find(" AppId:0"), std::string::npos);
  EXPECT_NE(lines[0].message.find(" IP:10.0.0.1"), std::string::npos);
  // Credentials never in the clear.
  EXPECT_EQ(lines[0].message.find("sid-secret"), std::string::npos);
  EXPECT_EQ(lines[0].message.find("sign-secret"), std::string::npos);
}

TEST(StringUtilTest, ToHexString) {
  const uint8_t bytes[] = {1, 171, 255};
  // The arguments are the data, its length and the most bytes to show. With 2 of 3 shown the text
  // is cut and says so; a limit equal to the length, as below, cuts nothing.
  EXPECT_EQ(StringUtil::ToHexString(bytes, 3, 2), "01 AB ... (truncated, total 3 bytes)");
  EXPECT_EQ(StringUtil::ToHexString(bytes, 3, 8), "01 AB FF (total 3 bytes)");
  EXPECT_EQ(StringUtil::ToHexString(bytes, 3, 3), "01 AB FF (total 3 bytes)");
  EXPECT_EQ(StringUtil::ToHexString(bytes, 0, 8), "");
  EXPECT_EQ(StringUtil::ToHexString(nullptr, 3, 8), "");
}

TEST(StringUtilTest, ParseSsrcLabels) {
  // A label ends at white space, including the carriage return, so inst-1 comes out without it.
  // The msid line for 1234 has no label and leaves the earlier one in place. For ssrc 5 the later
  // label wins. The last two lines are skipped, one for lack of a number and one for its different
  // prefix.
  const std::string sdp =
      "v=0\r\n"
      "a=ssrc:1234 label:inst-1\r\n"
      "a=ssrc:1234 msid:x y\r\n"
      "a=ssrc:99 cname:c label:inst-2 extra\n"
      "a=ssrc:5 label:old\n"
      "a=ssrc:5 label:new\n"
      "a=ssrc:label:nothing\n"
      "a=ssrcX 1 label:no\n";
  auto labels = StringUtil::ParseSsrcLabels(sdp);
  std::map<std::string, std::string> expected{{"1234", "inst-1"}, {"99", "inst-2"}, {"5", "new"}};
  EXPECT_EQ(labels, expected);
  // The last line counts even without a line end.
  EXPECT_EQ(StringUtil::ParseSsrcLabels("a=ssrc:1234 label:inst-1"),
            (std::map<std::string, std::string>{{"1234", "inst-1"}}));
}

}  // namespace
}  // namespace velksdk
