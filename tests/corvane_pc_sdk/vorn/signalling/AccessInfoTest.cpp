/*
 * Checks how access information is decoded, refreshed and rewritten, with the weight on input that
 * is incomplete or malformed. Access information arrives as JSON in Base64, so the tests build it
 * with encode and look at the parsed members. Refresh replies are plain JSON applied to existing
 * information. Failure cases also check what the object holds afterwards, since parsing a fresh
 * object and applying a reply differ there.
 */
#include <gtest/gtest.h>

#include <json/json.h>

#include <regex>
#include <set>
#include <string>

#include "VornAccessInfo.h"
#include "WireTestSupport.h"
#include "core/engine/AESUtil.h"

namespace {

using namespace corvane;
using wiretest::parse;

std::string encode(const std::string& json) { return AESUtil::Base64Encode(json); }

// 2026-03-01T12:34:56Z
constexpr int64_t kInstantMs = 1772368496000;

TEST(VornAccessInfo, ParsesRequiredAndOptionalMembers) {
  VornAccessInfo info;
  ASSERT_TRUE(info.parseFromBase64(encode(R"({"base_url":"https://v","token":"t","room_id":"r"})")));
  EXPECT_EQ(info.base_url, "https://v");
  EXPECT_EQ(info.token, "t");
  EXPECT_EQ(info.room_id, "r");
  // Missing optional members do not fail the parse; they leave an empty text or 0.
  EXPECT_EQ(info.uid, "");
  EXPECT_EQ(info.expires_at, 0);
  EXPECT_EQ(info.refresh_expires_at, 0);

  VornAccessInfo full;
  ASSERT_TRUE(full.parseFromBase64(encode(
      R"({"base_url":"b","token":"t","refresh_token":"rt","expires_at":5,"refresh_expires_at":"7","room_id":"r","uid":42})")));
  EXPECT_EQ(full.refresh_token, "rt");
  EXPECT_EQ(full.expires_at, 5);
  // The expiry given as the text "7" is read as a number, the reverse of uid, where the number 42
  // becomes text.
  EXPECT_EQ(full.refresh_expires_at, 7);
  EXPECT_EQ(full.uid, "42") << "numbers are taken as their text";
}

TEST(VornAccessInfo, BlanksAndLineBreaksInTheBase64AreIgnored) {
  std::string text = encode(R"({"base_url":"https://v","token":"tok","room_id":"room","uid":"u"})");
  std::string broken;
  for (size_t i = 0; i < text.size(); ++i) {
    broken += text[i];
    // A break follows every seventh character, by turns a blank and a line break: a blank after
    // index 6, a line break after 13, a blank after 20.
    if (i % 7 == 6) broken += (i % 2) ? "\n" : " ";
  }
  VornAccessInfo info;
  ASSERT_TRUE(info.parseFromBase64(broken));
  EXPECT_EQ(info.uid, "u");
}

TEST(VornAccessInfo, FailuresLeaveWhatWasAssigned) {
  struct Case {
    const char* name;
    std::string text;
    bool touched;  // base_url assigned before the failure
  };
  // base_url is taken before token and room_id are checked, so it survives a failure in those.
  // Text that cannot be decoded or parsed changes nothing, and nesting too deep for the reader
  // must come back as false and not as an exception.
  const Case cases[] = {
      {"empty token", encode(R"({"base_url":"b","token":"","room_id":"r"})"), true},
      {"no room", encode(R"({"base_url":"b","token":"t"})"), true},
      {"not base64", "!!!!", false},
      {"not json", encode("{nope"), false},
      {"object token", encode(R"({"base_url":"b","token":{},"room_id":"r"})"), true},
      {"too deep", encode(std::string(5000, '[') + std::string(5000, ']')), false},
  };
  for (const Case& c : cases) {
    VornAccessInfo info;
    EXPECT_FALSE(info.parseFromBase64(c.text)) << c.name;
    EXPECT_EQ(info.base_url, c.touched ? "b" : "") << c.name;
  }
}

TEST(VornParseTimeMs, EveryFormOfOneInstant) {
  struct Case {
    const char* json;
    int64_t expected;
  };
  // Fractions are cut off, and the milliseconds and zone of a date text have no effect, so +02:00
  // gives the same instant as Z. The largest unsigned 64-bit number wraps to -1, while a text of
  // digits too large for 64 bits gives the fallback 77, as do words, booleans, null and
  // containers.
  const Case cases[] = {
      {"1772368496000", kInstantMs},
      {"1.772368496e12", kInstantMs},
      {"1772368496000.9", kInstantMs},
      {R"("1772368496000")", kInstantMs},
      {R"("2026-03-01T12:34:56")", kInstantMs},
      {R"("2026-03-01T12:34:56Z")", kInstantMs},
      {R"("2026-03-01T12:34:56.789+02:00")", kInstantMs},
      {"-5", -5},
      {"18446744073709551615", -1},
      {R"("99999999999999999999")", 77},
      {R"("soon")", 77},
      {R"("")", 77},
      {"true", 77},
      {"null", 77},
      {"{}", 77},
      {"[1]", 77},
  };
  for (const Case& c : cases) {
    // Wrapping the case in an array makes a bare value such as true an element of a document.
    const Json::Value doc = parse(std::string("[") + c.json + "]");
    EXPECT_EQ(parseTimeMs(doc[0], 77), c.expected) << c.json;
  }
}

TEST(VornAccessInfo, NeedsRefreshAtTheMargin) {
  const int64_t now = 1'000'000'000;
  struct Case {
    int64_t expiresAt;
    bool expected;
  };
  // The margin is inclusive: with exactly 300000 ms left a refresh is due, with 300001 it is not.
  // An expiry of 0 or below counts as due, so information without an expiry gets refreshed.
  for (const Case& c : {Case{0, true}, Case{-1, true}, Case{now + 300000, true}, Case{now + 300001, false},
                        Case{now - 1, true}}) {
    VornAccessInfo info;
    info.expires_at = c.expiresAt;
    EXPECT_EQ(info.needsRefresh(now, 300000), c.expected) << c.expiresAt;
  }
}

TEST(VornRefresh, BodyEscapesTheToken) {
  EXPECT_EQ(VornBuildRefreshBody("abc"), R"({"refresh_token":"abc"})");
  // Quotes and backslashes in a token must be escaped, or they would end the string early and
  // break the body.
  EXPECT_EQ(VornBuildRefreshBody("a\"b\\c"), R"({"refresh_token":"a\"b\\c"})");
}

TEST(VornRefresh, ReplyAppliesOnlyWhatItCarries) {
  VornAccessInfo base;
  base.base_url = "b";
  base.token = "old";
  base.refresh_token = "oldr";
  base.expires_at = 10;
  base.refresh_expires_at = 20;
  base.room_id = "r";
  base.uid = "u";
  struct Case {
    const char* name;
    const char* body;
    bool ok;
    const char* token;
    const char* refreshToken;
    int64_t expiresAt;
    int64_t refreshExpiresAt;
  };
  // An empty token or an unreadable expiry keeps the old value and still succeeds. A token of the
  // wrong type rejects the whole reply: the expires_at of 99 beside it is not applied and 10
  // remains.
  const Case cases[] = {
      {"empty token", R"({"token":""})", true, "old", "oldr", 10, 20},
      {"all", R"({"token":"n","refresh_token":"nr","expires_at":30,"refresh_expires_at":"40"})", true, "n", "nr", 30,
       40},
      {"unreadable expiry keeps old", R"({"expires_at":"soon","refresh_expires_at":true})", true, "old", "oldr", 10,
       20},
      {"not json", "<html>", false, "old", "oldr", 10, 20},
      {"object token applies nothing", R"({"expires_at":99,"token":{}})", false, "old", "oldr", 10, 20},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy of base, so values from one reply cannot hide a fault in
    // the next.
    VornAccessInfo info = base;
    EXPECT_EQ(VornParseRefreshResponse(c.body, info), c.ok) << c.name;
    EXPECT_EQ(info.token, c.token) << c.name;
    EXPECT_EQ(info.refresh_token, c.refreshToken) << c.name;
    EXPECT_EQ(info.expires_at, c.expiresAt) << c.name;
    EXPECT_EQ(info.refresh_expires_at, c.refreshExpiresAt) << c.name;
    EXPECT_EQ(info.base_url, "b");
    EXPECT_EQ(info.room_id, "r");
    EXPECT_EQ(info.uid, "u");
  }
}

TEST(VornRewriteAccessInfoRoom, KeepsOrReplacesTheRoom) {
  const std::string original = encode(R"({"base_url":"b","token":"t","room_id":"r1","uid":"u"})");
  // With the same room, an empty room or input that cannot be read, the text comes back character
  // for character and is not encoded anew.
  EXPECT_EQ(VornRewriteAccessInfoRoom(original, "r1"), original);
  EXPECT_EQ(VornRewriteAccessInfoRoom(original, ""), original);
  EXPECT_EQ(VornRewriteAccessInfoRoom("!!!", "r2"), "!!!");
  const std::string notJson = encode("nope");
  EXPECT_EQ(VornRewriteAccessInfoRoom(notJson, "r2"), notJson);

  const std::string rewritten = AESUtil::Base64Decode(VornRewriteAccessInfoRoom(original, "r2"));
  // A real change writes the JSON again, so the keys are sorted and the text ends in a line break;
  // members other than room_id keep their values.
  EXPECT_EQ(rewritten, "{\"base_url\":\"b\",\"room_id\":\"r2\",\"token\":\"t\",\"uid\":\"u\"}\n");
}

TEST(VornGenerateUuidV4, CanonicalFormAndAllBitsRandom) {
  const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  std::set<char> lastDigits;
  for (int i = 0; i < 2000; ++i) {
    const std::string id = VornGenerateUuidV4();
    ASSERT_TRUE(std::regex_match(id, form)) << id;
    EXPECT_EQ(id[14], '4');
    seen.insert(id);
    // Index 35 is the last character. Over 2000 random ids all 16 hex digits should turn up there,
    // which a constant or partly filled tail would not manage.
    lastDigits.insert(id[35]);
  }
  EXPECT_EQ(seen.size(), 2000u);
  EXPECT_EQ(lastDigits.size(), 16u) << "the tail varies too";
}

}  // namespace
