/*
 * Pins the results of the string, wide-character, JSON, directory, clock and random helpers, and
 * of the ConfigUtil singleton. The splitting and conversion cases are tables run in a loop, and
 * the directory test works in a temporary tree that it removes at the end. ConfigUtil keeps one
 * state for the whole process, so its test reads the defaults first, then sets values and finally
 * restores them; a test that left other values behind would break its first half.
 */
#include "core/engine/ConfigUtil.h"
#include "core/engine/RandomUtil.h"
#include "core/engine/utils.h"

#include <json/value.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace utils = corvane::utils;

namespace {

TEST(Utils, StringSplitTable) {
  struct Case {
    std::string text, separators;
    bool result;
    std::vector<std::string> pieces;
  };
  // Each character of the separators splits on its own, and empty pieces are dropped: "a//b/"
  // gives a and b, while "///" gives no pieces yet still returns true. False is the answer for an
  // empty text or an empty separator set.
  const Case cases[] = {
      {"", "/", false, {}},
      {"abc", "", false, {}},
      {"a//b/", "/", true, {"a", "b"}},
      {"/x", "/", true, {"x"}},
      {"a,b;c", ",;", true, {"a", "b", "c"}},
      {"///", "/", true, {}},
      {"plain", "/", true, {"plain"}},
  };
  for (const Case& c : cases) {
    // The stale entry shows that the output is replaced rather than appended to, even when the
    // call returns false.
    std::vector<std::string> out = {"stale"};
    EXPECT_EQ(utils::stringSplit(out, c.text, c.separators), c.result) << c.text;
    EXPECT_EQ(out, c.pieces) << c.text;
  }
}

TEST(Utils, WideConversionTable) {
  struct Case {
    std::string utf8;
    std::wstring wide;
  };
  const Case valid[] = {{"abc", L"abc"}, {"雲機", L"雲機"}, {"é😀", L"é\U0001F600"}, {"", L""}};
  for (const Case& c : valid) {
    EXPECT_EQ(utils::U2W(c.utf8), c.wide);
    EXPECT_EQ(utils::W2U(c.wide), c.utf8);
  }
  // One malformed sequence empties the whole result: the valid "ab" before the cut-off byte is not
  // returned. A caller therefore cannot tell broken input from empty input by the result alone.
  for (const std::string& broken : {std::string("ab\xC3"), std::string("\xFF"), std::string("a\xE9t\xE9"),
                                    std::string("\xED\xA0\x80")})  // truncated, invalid byte, Latin-1, surrogate
    EXPECT_EQ(utils::U2W(broken), L"");
  // 0x110000 is one past the last Unicode code point, and the 0xD800 below is a lone surrogate, so
  // neither has a valid UTF-8 form. The first value needs a wchar_t wider than 16 bits.
  EXPECT_EQ(utils::W2U(std::wstring(1, static_cast<wchar_t>(0x110000))), "");
  EXPECT_EQ(utils::W2U(std::wstring(1, static_cast<wchar_t>(0xD800))), "");
}

TEST(Utils, CaseAndSpaceHelpers) {
  // Only ASCII letters change case; é here and É below pass through as they are.
  EXPECT_EQ(utils::toUpper(L"abcXYZ-雲é"), L"ABCXYZ-雲é");
  EXPECT_EQ(utils::toLower(L"ABCxyz-雲É"), L"abcxyz-雲É");
  std::string s = "a b\nc\r\nd";
  utils::removeLegalCharater(s);
  EXPECT_EQ(s, "abc\rd");
  std::wstring w = L" x\ny ";
  utils::removeLegalCharater(w);
  EXPECT_EQ(w, L"xy");
  EXPECT_TRUE(utils::IsNewlineOrCarriageReturn(L' '));
  EXPECT_FALSE(utils::IsNewlineOrCarriageReturn(L'\r'));
}

TEST(Utils, CompactJsonEndsWithALineFeed) {
  Json::Value v;
  v["b"] = 2;
  v["a"] = "x y";
  // A Json::Value object keeps its members sorted by name, so a is printed first although b was
  // set first.
  EXPECT_EQ(utils::toJsonString(v), "{\"a\":\"x y\",\"b\":2}\n");
}

TEST(Utils, CreateDirectory) {
  EXPECT_FALSE(utils::createDirectory(L""));
  const auto base = std::filesystem::temp_directory_path() / ("crv-utils-" + std::to_string(::getpid()));
  const std::wstring nested = utils::U2W((base / "a" / "雲").string());
  EXPECT_TRUE(utils::createDirectory(nested));
  EXPECT_TRUE(std::filesystem::is_directory(base / "a" / "雲"));
  EXPECT_TRUE(utils::createDirectory(nested));  // already there
  { std::error_code ignored; std::filesystem::remove_all(base, ignored); }
}

TEST(Utils, ClocksAndPlatformStubs) {
  const int64_t s = utils::getTimeInSeconds();
  const int64_t ms = utils::getTimeInMilliseconds();
  const int64_t us = utils::getTimeInMicroseconds();
  EXPECT_NEAR(static_cast<double>(ms / 1000), static_cast<double>(s), 1);
  // Compared in milliseconds, so up to a second may pass between the two clock reads.
  EXPECT_NEAR(static_cast<double>(us / 1000), static_cast<double>(ms), 1000);
  EXPECT_GT(s, 1700000000);
  EXPECT_EQ(utils::uuid(), "");
  EXPECT_EQ(utils::getMachineGuid(), "");
  EXPECT_EQ(utils::readIniValue(L"f", L"s", L"k"), L"");
}

TEST(Utils, RandomNumbersStayInRange) {
  for (int i = 0; i < 10000; ++i) {
    int v = utils::randomInt(100000, 999999);
    ASSERT_GE(v, 100000);
    ASSERT_LE(v, 999999);
    float f = utils::random();
    ASSERT_GE(f, 0.0f);
    ASSERT_LT(f, 1.0f);
  }
  corvane::RandomUtil r;
  bool low = false, high = false;
  for (int i = 0; i < 1000; ++i) {
    // Both bounds are inclusive here, so 1000 draws should hit 1 and 3 at least once each.
    // nextDouble below excludes its upper bound.
    int v = r.nextInt(1, 3);
    low |= v == 1;
    high |= v == 3;
    double d = r.nextDouble(5.0, 6.0);
    ASSERT_GE(d, 5.0);
    ASSERT_LT(d, 6.0);
  }
  EXPECT_TRUE(low && high);  // both ends included
}

TEST(ConfigUtil, DefaultsAndSetters) {
  auto* config = corvane::ConfigUtil::instance();
  EXPECT_EQ(config, corvane::ConfigUtil::instance());
  const std::string host = config->getSdkHost();
  // The environment variable can replace the default host, so the https prefix is only required
  // when it is unset.
  if (!std::getenv("CORVANE_SDK_HOST")) {
    EXPECT_EQ(host.rfind("https://", 0), 0u);
  }
  EXPECT_NE(host.back(), '/');
  EXPECT_EQ(config->get_version_name(), "0.0.0");
  EXPECT_EQ(config->get_version_code(), 0);
  EXPECT_FALSE(config->is_public_stream_report_enabled());
  EXPECT_EQ(config->get_stream_type(), 1);
  EXPECT_EQ(config->vornClientChannel(), "");

  config->set_app_version_meta("2.3.4", 234);
  config->setVornClientChannel("mac");
  config->set_public_stream_report_enabled(true);
  config->setSdkHost("https://127.0.0.1:1");
  std::string a, b;
  config->set_token_info("t1", "t2");
  config->get_token_info(a, b);
  EXPECT_EQ(config->get_version_name(), "2.3.4");
  EXPECT_EQ(config->get_version_code(), 234);
  EXPECT_EQ(config->vornClientChannel(), "mac");
  EXPECT_TRUE(config->is_public_stream_report_enabled());
  EXPECT_EQ(config->getSdkHost(), "https://127.0.0.1:1");
  EXPECT_EQ(a + b, "t1t2");
  // Back to the defaults, so the test can run again in this process.
  config->setSdkHost(host);
  config->set_app_version_meta("0.0.0", 0);
  config->setVornClientChannel("");
  config->set_public_stream_report_enabled(false);
  config->set_token_info("", "");
}

}  // namespace
