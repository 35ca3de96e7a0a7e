/*
 * Checks parseJson against a table of texts: valid ones, ones nested too deep, malformed ones, and
 * ones that only the strict rules reject. One loop holds every row to the same contract: no
 * exception, the expected verdict, and on failure an unchanged output value plus a non-empty error
 * text.
 */
#include "core/engine/JsonRead.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

// Builds depth levels of empty arrays: nested(3) is [[[]]]. The number of open brackets is the
// depth that the limit is compared with, so nested(16) passes a limit of 16 and nested(17) does
// not.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonRead, AnyTextIsAResultNeverAnException) {
  struct Case {
    const char* what;
    std::string text;
    JsonReadRules rules;
    bool parses;
  };
  const Case cases[] = {
      {"an object", R"({"a":[1,{"b":null}]})", {}, true},
      {"nesting at the limit", nested(kJsonMaxDepth), {}, true},
      {"one level past the limit", nested(kJsonMaxDepth + 1), {}, false},
      {"1001 open brackets alone", std::string(1001, '['), {}, false},
      {"1001 levels closed", nested(1001), {}, false},
      {"deep nesting inside a message", R"({"kind":"user","payload":)" + std::string(1001, '[') + "}", {}, false},
      {"deep objects", std::string(5000, '{') + "}", {}, false},
      {"a lower limit of the caller", nested(17), JsonReadRules{16}, false},
      {"within the caller's limit", nested(16), JsonReadRules{16}, true},
      {"not JSON", "<html>", {}, false},
      {"empty", "", {}, false},
      {"a comment, leniently", "{} // note", {}, true},
      {"a comment, strictly", "{} // note", JsonReadRules{kJsonMaxDepth, true}, false},
      {"trailing text, strictly", "{} x", JsonReadRules{kJsonMaxDepth, true}, false},
      {"a repeated key, strictly", R"({"a":1,"a":2})", JsonReadRules{kJsonMaxDepth, true}, false},
      {"deep nesting, strictly", std::string(1001, '['), JsonReadRules{kJsonMaxDepth, true}, false},
  };
  for (const Case& c : cases) {
    // A marker value, so a failed read that clears or half fills the output shows up in the
    // comparison below.
    Json::Value out("before");
    std::string errors;
    bool parsed = false;
    EXPECT_NO_THROW(parsed = parseJson(c.text, out, c.rules, &errors)) << c.what;
    EXPECT_EQ(parsed, c.parses) << c.what << ": the read gave " << parsed << " (" << errors << ")";
    if (!c.parses) {
      EXPECT_EQ(out, Json::Value("before")) << c.what << ": a failed read left " << out.toStyledString();
      EXPECT_FALSE(errors.empty()) << c.what << ": a failed read says why";
    }
  }
}

}  // namespace
}  // namespace corvane
