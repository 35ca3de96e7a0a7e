/*
 * Checks the parts of the WebSocket client that need no network: splitting an address, building
 * and parsing a JSON frame, and the default settings. Parsing is driven by tables that hold good
 * and bad input together, since callers depend on how a failure looks as much as on the result.
 */
#include <gtest/gtest.h>

#include "core/network/websocket_config.h"
#include "core/network/websocket_frame.h"

namespace velksdk {
namespace {

TEST(ParsedUrlTest, AddressesSplitIntoHostPortAndTarget) {
  struct Case {
    const char* address;
    const char* host;
    const char* port;
    const char* target;
    bool secure;
  };
  const Case cases[] = {
      {"wss://accel.example:30443/", "accel.example", "30443", "/", true},
      {"wss://accel.example", "accel.example", "443", "/", true},
      {"wss://accel.example:8443?x=1", "accel.example", "8443", "/?x=1", true},
      {"wss://accel.example:8443/a/b?c=d&e", "accel.example", "8443", "/a/b?c=d&e", true},
      {"ws://127.0.0.1", "127.0.0.1", "80", "/", false},
      {"ws://127.0.0.1:9000/x", "127.0.0.1", "9000", "/x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const ParsedUrl url = ParsedUrl::Parse(c.address);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.target, c.target);
    EXPECT_EQ(url.secure, c.secure);
  }
  for (const char* bad : {"https://accel.example/", "wss://", "wss://:1/", "accel.example",
                          "wss:/x", ""}) {
    SCOPED_TRACE(bad);
    const ParsedUrl url = ParsedUrl::Parse(bad);
    EXPECT_TRUE(url.host.empty());
    EXPECT_TRUE(url.scheme.empty());
    EXPECT_FALSE(url.secure);
  }
}

TEST(WebSocketFrameTest, FramesAreCompactWithMembersInNameOrder) {
  Json::Value data(Json::objectValue);
  data["Token"] = "t";
  data["A"] = 1;
  // "Token" was added first, but "A" comes out first, because jsoncpp keeps the members of an
  // object sorted by name.
  EXPECT_EQ(WebSocketFrame::Build("VerifyToken", data, "id-1"),
            R"({"Action":"VerifyToken","Data":{"A":1,"Token":"t"},"RequestId":"id-1"})");
  EXPECT_EQ(WebSocketFrame::Build("Heartbeat", Json::Value(Json::objectValue), "x"),
            R"({"Action":"Heartbeat","Data":{},"RequestId":"x"})");
}

TEST(WebSocketFrameTest, ReceivedTextIsReadMemberByMember) {
  struct Case {
    std::string text;
    bool ok;
    const char* action;
    const char* id;
  };
  const std::string deep(1001, '[');  // past jsoncpp's nesting limit, where it throws
  // Scalars are turned into text, so a RequestId of 12 reads as "12" and an Action of true as
  // "true"; absent members read as empty strings. An object or array in either place makes the
  // whole frame bad, and so does a top level that is no object.
  const Case cases[] = {
      {R"({"Action":"PlayResponse","Data":{"Code":0},"RequestId":"r"})", true, "PlayResponse", "r"},
      {R"({"Data":{}})", true, "", ""},
      {R"({"Action":"A","RequestId":12})", true, "A", "12"},
      {R"({"Action":true})", true, "true", ""},
      {R"({"Action":{}})", false, "", ""},
      {R"({"Action":"A","RequestId":[1]})", false, "", ""},
      {"[1,2]", false, "", ""},
      {"42", false, "", ""},
      {"not json", false, "", ""},
      {"", false, "", ""},
      {deep, false, "", ""},
      {R"({"Action":"A","Data":)" + deep, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WebSocketFrame frame;
    std::string error;
    ASSERT_EQ(WebSocketFrame::Parse(c.text, &frame, &error), c.ok) << error;
    if (!c.ok) {
      EXPECT_EQ(error.rfind("JSON parse error: ", 0), 0u);
      continue;
    }
    EXPECT_EQ(frame.action, c.action);
    EXPECT_EQ(frame.request_id, c.id);
    // Holds for the rows without a Data member too, so a handler can look members up without
    // checking first.
    EXPECT_TRUE(frame.data.isObject());
  }
}

TEST(WebSocketConfigTest, DefaultsAreTheAcceleratorOnes) {
  const WebSocketConfig config;
  EXPECT_EQ(config.subprotocol, "accelerator-v1");
  EXPECT_EQ(config.connectTimeoutMs, 10000);
  EXPECT_EQ(config.handshakeTimeoutMs, 5000);
  EXPECT_EQ(config.heartbeatIntervalMs, 5000);
  EXPECT_FALSE(config.autoReconnect);
  EXPECT_EQ(config.reconnectDelayMs, 3000);
  EXPECT_EQ(config.maxReconnectAttempts, 5);
  EXPECT_FALSE(config.verbose);
}

}  // namespace
}  // namespace velksdk
