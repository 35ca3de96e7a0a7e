/*
 * Checks the shape of generated ids and of the user frames that carry a payload to a peer. Frames
 * are compared as text by a regular expression where key order matters, and are parsed again where
 * only the embedded payload counts.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "VornAccessInfo.h"
#include "VornMessages.h"
#include "WeakTestSupport.h"

namespace {

using namespace corvane;

TEST(VornGenerateUuidV4, CanonicalVersion4Form) {
  const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = VornGenerateUuidV4();
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(VornBuildUser, CompactUserFrameForTheServer) {
  const std::string frame = VornBuildUser("sfu", R"({"op":"probe","id":2})", "u1");
  // Keys come out in alphabetical order at both levels, so the payload's id precedes op although
  // it was passed in after it.
  const std::regex form(
      R"(^\{"from":"u1","kind":"user","mid":"[0-9a-f-]{36}","payload":\{"id":2,"op":"probe"\},"to":"sfu","ts":[0-9]{13}\}$)");
  EXPECT_TRUE(std::regex_match(frame, form)) << frame;
}

TEST(VornBuildUser, PayloadThatIsNotJsonTravelsAsText) {
  struct Case {
    const char* payload;
    const char* embedded;
  };
  for (const Case& c : {Case{"hello", R"("hello")"}, Case{"42", "42"}, Case{"", R"("")"},
                        Case{"caf\xc3\xa9", R"("caf\u00e9")"}}) {
    const Json::Value v = weaktest::parse(VornBuildUser("p", c.payload, "u"));
    EXPECT_EQ(weaktest::compact(v["payload"]), c.embedded) << c.payload;
  }
  // 2000 nested arrays exceed JsonCpp's default depth limit of 1000. Inside a string the brackets
  // do not nest, so the frame itself can still be parsed.
  const std::string deep = std::string(2000, '[') + std::string(2000, ']');
  const Json::Value v = weaktest::parse(VornBuildUser("p", deep, "u"));
  EXPECT_TRUE(v["payload"].isString()) << "too deep for the reader: sent as text";
}

}  // namespace
