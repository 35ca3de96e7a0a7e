/*
 * Feeds session records to a parser, both as Base64 text and as plain JSON, and checks the fields
 * that come out. Only a non-empty text sdp is required; other fields fall back to empty or 0 when
 * they are absent or of the wrong type. A failure yields false, an empty sdp and one log line that
 * tells which stage refused the input, so the tests tell the stages apart by that line.
 */
#include <gtest/gtest.h>

#include "support/capturing_logger.h"
#include "utils/base64_utils.h"
#include "utils/server_session.h"

namespace velksdk {
namespace {

class ServerSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { log_ = test::CapturingLogger::Install(); }

  // Matching() looks at what was logged since the last Clear(), so a test that checks several
  // failures has to clear the log between them. A failed ASSERT here leaves only this helper, and
  // the calling test goes on.
  void ExpectFailure(const ServerSession::Result& result, const std::string& line) {
    EXPECT_FALSE(result.first);
    EXPECT_TRUE(result.second.sdp.empty());
    auto lines = log_->Matching(line);
    ASSERT_EQ(lines.size(), 1u) << line;
    EXPECT_EQ(lines[0].tag, "ServerSession");
    EXPECT_EQ(lines[0].level, 4);
  }

  std::shared_ptr<test::CapturingLogger> log_;
};

TEST_F(ServerSessionTest, MinimalRecord) {
  const std::string json = R"({"sdp":"v=0"})";
  auto [ok, s] = ServerSession::Parse(Base64Utils::Base64Encode(json));
  ASSERT_TRUE(ok);
  EXPECT_EQ(s.sdp, "v=0");
  // The decoded text is kept as it was received, next to the fields read from it.
  EXPECT_EQ(s.decoded_json, json);
  for (const std::string* text : {&s.server_ip, &s.user_id, &s.region, &s.screen_config, &s.edge, &s.uploader,
                                  &s.user_distance_km, &s.metric_key}) {
    EXPECT_TRUE(text->empty());
  }
  EXPECT_EQ(s.app_id, 0);
  EXPECT_EQ(s.proxy_delay, 0);
  EXPECT_TRUE(log_->AnyContains("ParseFromJsonValue: Successfully parsed ServerSession"));
}

TEST_F(ServerSessionTest, FullRecord) {
  const std::string json = R"({"sdp":"v=0","server_ip":"1.2.3.4","source_server_ip":"5.6.7.8",
    "server_version":"9","user_id":"u","game_id":"g","region":"r","zone":"z","request_id":"q",
    "instance_type":"t","host_user_id":"h","user_distance_km":"12.5","app_id":42,"user_ip":"9.9.9.9",
    "metric_key":"m","screen_config":{"w":1080, "h":1920},
    "proxy":{"edge":"e1","uploader":"up","proxy_delay":17},"unknown":[1]})";
  auto [ok, s] = ServerSession::ParseFromJson(json);
  ASSERT_TRUE(ok);
  EXPECT_EQ(s.server_ip, "1.2.3.4");
  EXPECT_EQ(s.source_server_ip, "5.6.7.8");
  EXPECT_EQ(s.server_version, "9");
  EXPECT_EQ(s.zone, "z");
  EXPECT_EQ(s.host_user_id, "h");
  EXPECT_EQ(s.user_distance_km, "12.5");
  EXPECT_EQ(s.app_id, 42);
  // The object is written out again as compact text with sorted keys, so w before h in the input
  // becomes h before w here.
  EXPECT_EQ(s.screen_config, R"({"h":1920,"w":1080})");
  // edge, uploader and proxy_delay come from the nested proxy object, not from the top level.
  EXPECT_EQ(s.edge, "e1");
  EXPECT_EQ(s.uploader, "up");
  EXPECT_EQ(s.proxy_delay, 17);
}

TEST_F(ServerSessionTest, WrongTypesAreTolerated) {
  struct Case { const char* json; int64_t app_id; const char* screen; const char* distance; };
  // An app_id that is text, has a fraction, or exceeds the int64 range, as 18446744073709551615
  // does, becomes 0. The last case is -(2^53 + 1), which a double cannot hold, so it passes only
  // if the number is read as an integer.
  const Case cases[] = {
      {R"({"sdp":"v=0","app_id":"42"})", 0, "", ""},
      {R"({"sdp":"v=0","app_id":42.5})", 0, "", ""},
      {R"({"sdp":"v=0","app_id":18446744073709551615})", 0, "", ""},
      {R"({"sdp":"v=0","screen_config":"{}"})", 0, "", ""},
      {R"({"sdp":"v=0","user_distance_km":12})", 0, "", ""},
      {R"({"sdp":"v=0","proxy":"edge"})", 0, "", ""},
      {R"({"sdp":"v=0","app_id":-9007199254740993})", -9007199254740993LL, "", ""},
  };
  for (const auto& c : cases) {
    auto [ok, s] = ServerSession::ParseFromJson(c.json);
    ASSERT_TRUE(ok) << c.json;
    EXPECT_EQ(s.app_id, c.app_id) << c.json;
    EXPECT_EQ(s.screen_config, c.screen) << c.json;
    EXPECT_EQ(s.user_distance_km, c.distance) << c.json;
    EXPECT_TRUE(s.edge.empty() && s.uploader.empty() && s.proxy_delay == 0) << c.json;
  }
}

TEST_F(ServerSessionTest, FailuresTable) {
  ExpectFailure(ServerSession::Parse(""), "Parse: encoded_session is empty");
  log_->Clear();
  // Plain JSON is refused at the Base64 stage, because braces and quotes are outside that
  // alphabet.
  ExpectFailure(ServerSession::Parse(R"({"sdp":"v=0"})"), "Parse: Base64Decode failed");
  log_->Clear();
  ExpectFailure(ServerSession::ParseFromJson(""), "ParseFromJson: json_string is empty");
  log_->Clear();
  ExpectFailure(ServerSession::Parse(Base64Utils::Base64Encode("{not json")), "ParseFromJson: JSON parse failed: ");
  log_->Clear();
  // Past jsoncpp's nesting limit, where it throws.
  ExpectFailure(ServerSession::ParseFromJson(R"({"sdp":"v=0","proxy":)" + std::string(1001, '[')),
                "ParseFromJson: JSON parse failed: ");
  // A list or a bare number is valid JSON but has no members. It must end in the same failure as a
  // missing sdp, although jsoncpp does not allow a lookup by name on such values.
  for (const char* json : {R"({"sdp":""})", R"({"server_ip":"1.2.3.4"})", R"({"sdp":5})", "[1,2]", "7"}) {
    log_->Clear();
    ExpectFailure(ServerSession::ParseFromJson(json), "ParseFromJsonValue: sdp field is missing or empty");
  }
}

TEST_F(ServerSessionTest, CommentsAreAllowed) {
  auto [ok, s] = ServerSession::ParseFromJson("// note\n{\"sdp\":\"v=0\" /* inline */}");
  EXPECT_TRUE(ok);
  EXPECT_EQ(s.sdp, "v=0");
}

TEST(ServerSessionInt64Test, GetInt64Field) {
  Json::Value v;
  // 2^40 does not fit in 32 bits, so a narrowing read would show.
  v["n"] = Json::Int64(1) << 40;
  v["s"] = "5";
  v["o"] = Json::Value(Json::objectValue);
  EXPECT_EQ(ServerSession::GetInt64Field(v, "n"), Json::Int64(1) << 40);
  EXPECT_EQ(ServerSession::GetInt64Field(v, "s"), 0);
  EXPECT_EQ(ServerSession::GetInt64Field(v, "o"), 0);
  EXPECT_EQ(ServerSession::GetInt64Field(v, "missing"), 0);
  // A value that is not an object gives 0 as well, instead of failing on the lookup.
  EXPECT_EQ(ServerSession::GetInt64Field(Json::Value("text"), "n"), 0);
}

}  // namespace
}  // namespace velksdk
