/*
 * Pins the texts that group control exchanges, by calling the message and token functions directly
 * with no thread, socket or emulator. Outgoing texts are compared byte for byte, including key
 * order and the closing line feed. Incoming ones run through tables of accepted and refused
 * inputs, where the parsed fields are looked at only if the input was accepted. The last test
 * joins a server address and a room token into the socket URL, with the address given plainly or
 * encrypted.
 */
#include "group_control/GroupMessages.h"
#include "group_control/GroupToken.h"

#include "core/engine/AESUtil.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// The content field is itself JSON written as text, so its quotes and its own line feed appear
// escaped inside the outer message, which then ends with a line feed of its own. The receiver has
// to parse twice.
TEST(GroupTexts, MessagesForThePadsAgents) {
  EXPECT_EQ(group_messages::broadcastEvent("{\"touchType\":\"gesture\"}\n"),
            "{\"data\":\"{\\\"touchType\\\":\\\"gesture\\\"}\\n\",\"event\":\"broadcastMsg\"}\n");
  EXPECT_EQ(group_messages::enableControl(true),
            "{\"content\":\"{\\\"isOpen\\\":true}\\n\",\"touchType\":\"openGroupControl\"}\n");
  EXPECT_EQ(group_messages::memberAnnouncement({"A", "B"}),
            "{\"content\":\"{\\\"pads\\\":[\\\"A\\\",\\\"B\\\"]}\\n\",\"touchType\":\"openGroupControl\"}\n");
  // With no members the list is still written as an empty array, not as null or left out.
  EXPECT_EQ(group_messages::memberAnnouncement({}),
            "{\"content\":\"{\\\"pads\\\":[]}\\n\",\"touchType\":\"openGroupControl\"}\n");
}

// A missing data field reads as empty and the number 7 as the text 7, but an object or array in
// either field refuses the whole notice, as does a text that is not a JSON object.
TEST(GroupTexts, NoticesReadKeyAndDataAsText) {
  struct Case {
    const char* text;
    bool ok;
    const char* key;
    const char* data;
  };
  const Case cases[] = {
      {R"({"key":"userjoin","data":"A"})", true, "userjoin", "A"},
      {R"({"key":"userjoin"})", true, "userjoin", ""},
      {R"({"key":"userjoin","data":7})", true, "userjoin", "7"},
      {R"({"key":"userjoin","data":{"pad":"A"}})", false, "", ""},
      {R"({"key":["userjoin"],"data":"A"})", false, "", ""},
      {"not json", false, "", ""},
      {R"(["userjoin"])", false, "", ""},
  };
  for (const auto& c : cases) {
    // A new notice for each case, so a field left unset cannot pass with the value of the case
    // before.
    group_messages::Notice notice;
    ASSERT_EQ(group_messages::parseNotice(c.text, notice), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(notice.key, c.key) << c.text;
    EXPECT_EQ(notice.data, c.data) << c.text;
  }
}

// The pad list A, B, A gives three entries, so duplicates are passed on as they are. Some names
// change on the way: fps is sent as frameRate and expireTime as expire.
TEST(GroupTexts, TokenRequestNamesEveryPadWithTheSameVideoStream) {
  BatchPhoneConfig config;
  config.token = "session-t";
  config.userId = "u1";
  config.uuid = "machine";
  config.expireTime = 604800;
  config.podIdList = {"A", "B", "A"};
  config.resolution = 9;
  config.fps = 5;
  config.bitrate = 3;
  const std::string video = R"({"bitrate":3,"frameRate":5,"resolution":9})";
  EXPECT_EQ(group_token::body(config),
            R"({"expire":604800,"pads":[{"padCode":"A","videoStream":)" + video + R"(},{"padCode":"B","videoStream":)" +
                video + R"(},{"padCode":"A","videoStream":)" + video +
                R"(}],"pushPublicStream":false,"streamVersion":"1.0.19","terminal":"pc","userId":"u1","uuid":"machine"})"
                "\n");
  // The session token travels in the header and not in the body, and no space follows its colon.
  EXPECT_EQ(group_token::headers(config),
            (std::vector<std::string>{"Content-Type: application/json; charset=utf-8", "token:session-t"}));
}

// The code must be the number 200; the text "200" is refused. A missing stream type reads as 0,
// whereas a field of the wrong type refuses the reply instead of being converted.
TEST(GroupTexts, TokenRepliesAreReadOnlyWhenWellFormed) {
  struct Case {
    const char* text;
    bool ok;
    int type;
  };
  const Case cases[] = {
      {R"({"code":200,"data":{"streamType":2,"roomToken":"t","signalServer":"h:1"}})", true, 2},
      {R"({"code":200,"data":{"streamType":1,"roomToken":"t","roomCode":"r","appId":"a"}})", true, 1},
      {R"({"code":200,"msg":"ok","data":{}})", true, 0},
      {R"({"code":500,"data":{"streamType":2}})", false, 0},
      {R"({"code":"200","data":{"streamType":2}})", false, 0},
      {R"({"code":200,"data":{"streamType":"2"}})", false, 0},
      {R"({"code":200,"data":{"streamType":2,"roomToken":5}})", false, 0},
      {R"({"code":200,"data":{"streamType":2,"signalServer":{}}})", false, 0},
      {R"({"code":200,"data":"none"})", false, 0},
      {"<html>", false, 0},
  };
  for (const auto& c : cases) {
    group_token::Reply reply;
    ASSERT_EQ(group_token::parseReply(c.text, reply), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(reply.streamType, c.type) << c.text;
    }
  }
}

TEST(GroupTexts, SignallingAddressPlainOrEncryptedWithTheSchemeTheServiceGives) {
  // An encrypted address uses a pad code as its key. PAD-B is second in this list and still works,
  // so the first pad is not the only key accepted; PAD-C is not in the list, and its address is
  // refused.
  const std::vector<std::string> pads = {"PAD-A", "PAD-B"};
  struct Case {
    std::string server;
    std::string token;
    bool ok;
    std::string url;
  };
  // An address without a scheme gets ws, even on port 443; a scheme that is given is kept, also
  // when it was inside the encrypted text. A path after the port, an empty address, and a token
  // that is empty or holds path or query characters are refused.
  const Case cases[] = {
      {"127.0.0.1:4000", "rt1", true, "ws://127.0.0.1:4000/rt1"},
      {"localhost:4000", "rt1", true, "ws://localhost:4000/rt1"},
      {"wss://127.0.0.1:4000", "rt1", true, "wss://127.0.0.1:4000/rt1"},
      {"sig.example.com:443", "rt1", true, "ws://sig.example.com:443/rt1"},
      {"ws://sig.example.com:80", "rt1", true, "ws://sig.example.com:80/rt1"},
      {"wss://sig.example.com:443", "rt1", true, "wss://sig.example.com:443/rt1"},
      {AESUtil::Encrypt("127.0.0.1:4000", "PAD-B"), "rt1", true, "ws://127.0.0.1:4000/rt1"},
      {AESUtil::Encrypt("sig.example.com:443", "PAD-A"), "rt1", true, "ws://sig.example.com:443/rt1"},
      {AESUtil::Encrypt("wss://sig.example.com:443", "PAD-A"), "rt1", true, "wss://sig.example.com:443/rt1"},
      {AESUtil::Encrypt("127.0.0.1:4000", "PAD-C"), "rt1", false, ""},
      {"127.0.0.1:4000/other", "rt1", false, ""},
      {"127.0.0.1:4000", "../admin", false, ""},
      {"127.0.0.1:4000", "rt1?x=1", false, ""},
      {"127.0.0.1:4000", "", false, ""},
      {"", "rt1", false, ""},
  };
  for (const auto& c : cases) {
    std::string url;
    ASSERT_EQ(group_token::signallingUrl(c.server, c.token, pads, url), c.ok) << c.server << " " << c.token;
    if (c.ok) {
      EXPECT_EQ(url, c.url) << "the service gave " << c.server;
    }
  }
}

}  // namespace
}  // namespace corvane
