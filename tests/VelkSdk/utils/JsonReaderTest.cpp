/*
 * Checks that a JSON reader reports bad text through its return value and an error string, never
 * by throwing, and that it accepts documents right up to its depth bound. Two helpers build nested
 * text, which the tests feed in at the bound and one level beyond it.
 */
#include <string>

#include <gtest/gtest.h>

#include "utils/json_reader.h"

namespace velksdk {
namespace {

std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Objects in objects, the innermost one empty.
std::string NestedObjects(int depth) {
  // NestedObjects(3) runs the loop twice and gives {"a":{"a":{}}}. A depth below 1 would ask
  // std::string for a negative count of braces, which throws.
  std::string text;
  for (int i = 1; i < depth; ++i) text += R"({"a":)";
  return text + "{}" + std::string(depth - 1, '}');
}

TEST(JsonReaderTest, BadTextOfEveryKindIsAnErrorAndNeverAnException) {
  const std::string deep = std::string(1001, '[');
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"jsoncpp's own limit passed", deep},
      {"the same inside a message", R"({"Action":"Push","Data":)" + deep},
      {"balanced but one level too deep", Nested(JsonReader::kMaxDepth + 1)},
      {"objects one level too deep", NestedObjects(JsonReader::kMaxDepth + 1)},
      {"not JSON", "not json"},
      {"cut off", R"({"a":)"},
      {"nothing", ""},
  };
  for (const Case& c : cases) {
    // Starts as a non-null value, so the isNull() check below proves that a failed Parse clears
    // the output.
    Json::Value out("left over");
    std::string error;
    bool ok = true;
    EXPECT_NO_THROW(ok = JsonReader::Parse(c.text, &out, &error)) << c.name;
    EXPECT_FALSE(ok) << c.name << " was read as " << out.toStyledString();
    EXPECT_FALSE(error.empty()) << c.name << " gave no reason";
    EXPECT_TRUE(out.isNull()) << c.name << " left " << out.toStyledString();
  }
}

TEST(JsonReaderTest, DocumentsUpToTheDepthBoundAreRead) {
  Json::Value out;
  // The old text must be gone after a successful Parse.
  std::string error = "stale";
  ASSERT_TRUE(JsonReader::Parse(Nested(JsonReader::kMaxDepth), &out, &error)) << error;
  EXPECT_TRUE(error.empty()) << error;
  ASSERT_TRUE(JsonReader::Parse(NestedObjects(JsonReader::kMaxDepth), &out, &error)) << error;
  ASSERT_TRUE(JsonReader::Parse(R"({"a":[1,{"b":"c"}]} )", &out));
  EXPECT_EQ(out["a"][1]["b"].asString(), "c");
  // Comments, as the readers this replaced accepted.
  ASSERT_TRUE(JsonReader::Parse("// note\n{\"a\":1}", &out));
  EXPECT_EQ(out["a"].asInt(), 1);
}

}  // namespace
}  // namespace velksdk
