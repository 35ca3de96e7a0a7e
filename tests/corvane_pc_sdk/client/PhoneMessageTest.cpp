// The one reader of the phone's messages that both back-ends dispatch from.
#include "client/PhoneMessage.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <string>

using namespace corvane;

namespace {

// A bad data document still yields the key, while a missing key or data member yields an empty
// one. The expected key therefore applies to failed reads as well.
struct EnvelopeCase {
  const char* text;
  bool complete;
  const char* key;
};

TEST(PhoneMessage, TheEnvelopeGivesTheKeyAndTheDataDocument) {
  const EnvelopeCase cases[] = {
      {R"({"key":"clipboard","data":"{\"content\":\"hi\"}"})", true, "clipboard"},
      {R"({"key":"clipboard","data":"not json"})", false, "clipboard"},
      {R"({"key":"clipboard","data":"[1]"})", false, "clipboard"},  // data must be an object
      {R"({"key":"clipboard"})", false, ""},
      {R"({"data":"{}"})", false, ""},
      {R"(["key","data"])", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from a filled string shows that the reader clears the key on failure instead of
    // leaving the caller's old value.
    std::string key = "before";
    Json::Value data;
    EXPECT_EQ(readPhoneMessage(c.text, key, data), c.complete);
    EXPECT_EQ(key, c.key);
    if (c.complete) {
      EXPECT_EQ(data["content"].asString(), "hi");
    }
  }
}

// The expected fields hold even when the read is incomplete, because members that can be read are
// kept and the others stay at their defaults.
struct InjectionCase {
  const char* inner;
  bool complete;
  bool isSuccess;
  int code;
  const char* content;
};

// A text code must be a whole number that fits an int. "0" gives 0, while "12x" and "99999999999"
// leave the code at 0 and make the result incomplete, and "12x" still keeps its isSuccess and
// content.
TEST(PhoneMessage, InjectionResultsReadTheCodeAsNumberOrText) {
  const InjectionCase cases[] = {
      {R"({"isSuccess":true,"code":"0","content":""})", true, true, 0, ""},
      {R"({"isSuccess":false,"code":-3,"content":"busy"})", true, false, -3, "busy"},
      {R"({"isSuccess":true,"code":"12x","content":"c"})", false, true, 0, "c"},
      {R"({"isSuccess":"yes","code":7})", false, false, 7, ""},
      {R"({"code":"99999999999"})", false, false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inner);
    Json::Value inner;
    ASSERT_TRUE(Json::Reader().parse(c.inner, inner));
    InjectionResult result;
    EXPECT_EQ(readInjectionResult(inner, result), c.complete);
    EXPECT_EQ(result.isSuccess, c.isSuccess);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.content, c.content);
  }
}

TEST(PhoneMessage, ACallBackNamesItsTypeAndInnerDocument) {
  Json::Value data;
  ASSERT_TRUE(Json::Reader().parse(R"({"type":"injectionVideoStats","data":"{\"path\":\"/a\"}"})", data));
  std::string type, inner;
  ASSERT_TRUE(readCallBack(data, type, inner));
  EXPECT_EQ(type, "injectionVideoStats");
  EXPECT_EQ(inner, R"({"path":"/a"})");
  // An empty object has neither type nor data, so the call back is refused.
  EXPECT_FALSE(readCallBack(Json::Value(Json::objectValue), type, inner));
}

}  // namespace
