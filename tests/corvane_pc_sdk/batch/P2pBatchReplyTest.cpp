// The peer-to-peer batch's request text and the reading of its reply, before
// anything of it is applied.
#include "batch/p2p/P2pBatchReply.h"
#include "batch/p2p/P2pBatchRequest.h"
#include "core/engine/AESUtil.h"
#include "core/engine/utils.h"
#include "core/http/HttpClient.h"

#include <gtest/gtest.h>
#include <json/value.h>

namespace corvane::p2p_batch {
namespace {

// A complete item for one pad. The server texts are encrypted with the pad code as the key, so an
// item only decrypts under its own pad, and tests spoil a single field to get a fault.
Json::Value item(const std::string& pad, const std::string& address = "127.0.0.1:9000") {
  Json::Value entry(Json::objectValue);
  entry["padCode"] = pad;
  entry["streamType"] = 2;
  entry["roomToken"] = "rt-" + pad;
  entry["roomCode"] = "room-" + pad;
  entry["appId"] = "app";
  entry["signalServer"] = AESUtil::Encrypt(address, pad);
  entry["stuns"] = AESUtil::Encrypt(R"([{"uri":"stun:127.0.0.1:3478"}])", pad);
  entry["turns"] = AESUtil::Encrypt(R"([{"uri":"turn:127.0.0.1:3478","username":"u","pwd":"p"}])", pad);
  entry["videoCodec"] = "h264";
  entry["reportSdkLog"] = false;
  return entry;
}

// Takes any JSON value as data, so a test can also pass null or a single object where an array
// belongs.
std::string reply(const Json::Value& data, int code = 200) {
  Json::Value body(Json::objectValue);
  body["code"] = code;
  body["msg"] = "success";
  body["data"] = data;
  return utils::toJsonString(body);
}

Json::Value items(std::initializer_list<Json::Value> list) {
  Json::Value array(Json::arrayValue);
  for (const auto& entry : list) array.append(entry);
  return array;
}

// Compares the exact text. That works because jsoncpp keeps object members sorted by key, so
// expire comes before pads whatever the order in which they were set. The pads sit in an array and
// keep the caller's order, P3 before P1.
TEST(P2pBatchRequest, ListsThePadsInOrderWithTheOneLevelAndKeepsTheTokenInTheHeader) {
  BatchPhoneConfig config;
  config.token = "session-secret";
  config.userId = "u1";
  config.uuid = "m1";
  config.expireTime = 86400;
  config.pushPublicStream = true;  // the peer-to-peer route never asks for public streams
  config.podIdList = {"P3", "P1"};
  config.resolution = 9;
  config.fps = 6;
  config.bitrate = 13;
  EXPECT_EQ(requestBody(config),
            R"({"expire":86400,"pads":[{"padCode":"P3","videoStream":{"bitrate":13,"frameRate":6,"resolution":9}},)"
            R"({"padCode":"P1","videoStream":{"bitrate":13,"frameRate":6,"resolution":9}}],)"
            R"("pushPublicStream":false,"terminal":"pc","userId":"u1","uuid":"m1"})"
            "\n");
  // Unlike the mixed route's headers, these carry the token once and have no Authorization line.
  EXPECT_EQ(requestHeaders("session-secret"),
            (std::vector<std::string>{"Content-Type: application/json; charset=utf-8", "token:session-secret"}));
}

TEST(P2pBatchReply, AGoodReplyGivesEveryRoomDecrypted) {
  const Outcome outcome = readReply(true, 0, reply(items({item("P1"), item("P2", "wss://rooms.example:443")})), 2);
  ASSERT_EQ(outcome.code, 0) << outcome.message;
  ASSERT_EQ(outcome.rooms.size(), 2u);
  const RoomCredentials& first = outcome.rooms[0];
  EXPECT_TRUE(first.decrypted);
  EXPECT_EQ(first.padCode, "P1");
  EXPECT_EQ(first.roomToken, "rt-P1");
  EXPECT_EQ(first.roomCode, "room-P1");
  EXPECT_EQ(first.appId, "app");
  EXPECT_EQ(first.signalServer, "ws://127.0.0.1:9000");
  EXPECT_EQ(first.stuns, R"([{"uri":"stun:127.0.0.1:3478"}])");
  EXPECT_EQ(first.turns, R"([{"uri":"turn:127.0.0.1:3478","username":"u","pwd":"p"}])");
  EXPECT_EQ(outcome.rooms[1].signalServer, "wss://rooms.example:443");
}

// Covers faults that refuse the whole reply. Each of the 13 or so readings is made as if three
// pads had been asked for, so the two-item row fails by its count alone.
TEST(P2pBatchReply, EveryFaultGivesItsCodeAndNoRoom) {
  // The faulty item sits second between two good ones, so a reader that kept the rooms before it
  // would be caught by the check for no rooms.
  Json::Value objectField = item("P2");
  objectField["roomToken"] = Json::Value(Json::objectValue);
  Json::Value byteRtc = item("P2");
  byteRtc["streamType"] = 1;
  // The text "200" does not count as the number 200, so the reply is invalid as a whole.
  Json::Value textCode(Json::objectValue);
  textCode["code"] = "200";
  // The service's code is reported even without a message, which then reads as empty.
  Json::Value noMessage(Json::objectValue);
  noMessage["code"] = 403;
  struct Case {
    const char* name;
    bool ok;
    unsigned transferCode;
    std::string body;
    int code;
    std::string message;
  };
  // Faults of transfer and JSON give the transfer's code or -1. A code from the service other than
  // 200 passes through with its message, and items that do not fit the request give -1 with the
  // credentials message.
  const Case cases[] = {
      {"transfer failed", false, 7, "", 7, HttpClient::getErrorStr(7)},
      {"an HTML error page", true, 0, "<html><body>502 Bad Gateway</body></html>", -1, kInvalidResponse},
      {"a JSON array", true, 0, "[1,2]", -1, kInvalidResponse},
      {"nesting deeper than the reader takes", true, 0, std::string(1001, '['), -1, kInvalidResponse},
      {"deep nesting inside the envelope", true, 0, R"({"code":200,"data":)" + std::string(1001, '['), -1,
       kInvalidResponse},
      {"code as text", true, 0, utils::toJsonString(textCode), -1, kInvalidResponse},
      {"the service's own code", true, 0, reply(Json::Value(), 500), 500, "success"},
      {"a code without message", true, 0, utils::toJsonString(noMessage), 403, ""},
      {"two items for three pads", true, 0, reply(items({item("P1"), item("P2")})), -1, kInvalidCredentials},
      {"data not an array", true, 0, reply(item("P1")), -1, kInvalidCredentials},
      {"a second item of stream type 1", true, 0, reply(items({item("P1"), byteRtc, item("P3")})), -1,
       kInvalidCredentials},
      {"a field of the wrong kind", true, 0, reply(items({item("P1"), objectField, item("P3")})), -1,
       kInvalidCredentials},
  };
  for (const Case& c : cases) {
    const Outcome outcome = readReply(c.ok, c.transferCode, c.body, 3);
    EXPECT_EQ(outcome.code, c.code) << c.name;
    EXPECT_EQ(outcome.message, c.message) << c.name;
    EXPECT_TRUE(outcome.rooms.empty()) << c.name;
  }
}

// A reply of the right shape whose texts fail to decrypt is still a success. Only the room
// concerned is marked, so the other pads of the batch can go on, in contrast to the faults above.
TEST(P2pBatchReply, ATextThatDoesNotDecryptMarksOnlyItsRoom) {
  Json::Value foreignKey = item("P2");
  foreignKey["signalServer"] = AESUtil::Encrypt("127.0.0.1:9000", "P1");  // sealed for another pad
  Json::Value brokenTurns = item("P3");
  // Not a text that Encrypt produced for this pad. It spoils the turns alone, which shows that one
  // unreadable field is enough to mark the room.
  brokenTurns["turns"] = "bm90:aGV4";
  Json::Value noServers = item("P4");
  noServers["stuns"] = "";
  noServers["turns"] = "";
  const Outcome outcome = readReply(true, 0, reply(items({item("P1"), foreignKey, brokenTurns, noServers})), 4);
  ASSERT_EQ(outcome.code, 0);
  // All four rooms are kept, including the two that failed, so positions still match the items.
  ASSERT_EQ(outcome.rooms.size(), 4u);
  EXPECT_TRUE(outcome.rooms[0].decrypted);
  EXPECT_FALSE(outcome.rooms[1].decrypted);
  // A failed room carries no address, neither the encrypted text nor a guess.
  EXPECT_TRUE(outcome.rooms[1].signalServer.empty());
  EXPECT_FALSE(outcome.rooms[2].decrypted);
  EXPECT_TRUE(outcome.rooms[3].decrypted) << "no servers is not a failure";
  EXPECT_EQ(outcome.rooms[3].stuns, "");
}

// The tile opens the room at the address the service gives, as the phone
// window and event sync do.
TEST(P2pBatchReply, RoomsKeepTheSchemeTheServiceGives) {
  const std::pair<const char*, const char*> cases[] = {
      {"127.0.0.1:9000", "ws://127.0.0.1:9000"},
      {"signal.example.com:8443", "ws://signal.example.com:8443"},
      {"ws://signal.example.com:80", "ws://signal.example.com:80"},
      {"wss://127.0.0.1:9000", "wss://127.0.0.1:9000"},
      {"wss://signal.example.com:443", "wss://signal.example.com:443"},
  };
  for (const auto& [plain, expected] : cases) {
    const Json::Value one = item("P1", plain);
    const Outcome outcome = readReply(true, 0, reply(items({one})), 1);
    // Ends the test at the first refused address, because the next line reads the first room.
    ASSERT_EQ(outcome.rooms.size(), 1u) << "the reply with " << plain << " was refused: " << outcome.message;
    EXPECT_EQ(outcome.rooms[0].signalServer, expected)
        << "the service gave " << plain << " and the tile would open " << outcome.rooms[0].signalServer;
  }
}

}  // namespace
}  // namespace corvane::p2p_batch
