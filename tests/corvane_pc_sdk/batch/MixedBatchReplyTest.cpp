// The mixed router's request text, its reply checks and the routes a reply gives.
#include "batch/router/MixedBatchRequest.h"
#include "batch/router/MixedRoutePlan.h"
#include "core/http/HttpClient.h"

#include <gtest/gtest.h>
#include <json/reader.h>

namespace corvane::mixed_batch {
namespace {

// The pads each reply in the fault table is checked against. A valid reply must place each of them
// in exactly one group.
const std::vector<std::string> kAsked = {"P1", "P2", "P3"};

// Builds one item of the reply's data. The pads are raw JSON text, so a test can put a number
// among them, and the extra text lands inside the token object right after streamType, so it must
// begin with a comma. For type 3 and pad P3 the result is
// {"padCodes":["P3"],"token":{"streamType":3}}.
std::string group(int type, const std::string& pads, const std::string& extra = "") {
  return R"({"padCodes":[)" + pads + R"(],"token":{"streamType":)" + std::to_string(type) + extra + "}}";
}

// Wraps ready items in a successful reply. Several items are passed as one text with commas
// between them.
std::string envelope(const std::string& data) { return R"({"code":200,"msg":"ok","traceId":"t-1","data":[)" + data + "]}"; }

// Parses the body back instead of comparing text, so the order of the keys is free while the order
// of the pads is checked.
TEST(MixedBatchRequest, BodyAndHeadersNameEveryPadWithOneLevel) {
  BatchPhoneConfig request;
  request.token = "tok";
  request.userId = "u1";
  request.uuid = "m1";
  request.expireTime = 600;
  request.pushPublicStream = true;
  // Deliberately not in alphabetical order, so that a builder which sorted the pads would fail
  // below.
  request.podIdList = {"P2", "P1"};
  request.resolution = 9;
  request.fps = 5;
  request.bitrate = 13;
  EXPECT_EQ(requestHeaders("tok"), (std::vector<std::string>{"Content-Type: application/json; charset=utf-8",
                                                              "token:tok", "Authorization:tok"}));
  const std::string body = requestBody(request);
  // The body ends with a newline, which the JSON reader skips as white space.
  ASSERT_EQ(body.back(), '\n');
  Json::Value parsed;
  std::istringstream in(body);
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &parsed, nullptr));
  EXPECT_EQ(parsed["userId"], "u1");
  EXPECT_EQ(parsed["terminal"], "pc");
  EXPECT_EQ(parsed["streamVersion"], "1.0.19");
  EXPECT_EQ(parsed["uuid"], "m1");
  EXPECT_EQ(parsed["expire"], 600);
  EXPECT_EQ(parsed["pushPublicStream"], true);
  ASSERT_EQ(parsed["pads"].size(), 2u);
  EXPECT_EQ(parsed["pads"][0]["padCode"], "P2");
  EXPECT_EQ(parsed["pads"][1]["padCode"], "P1");
  EXPECT_EQ(parsed["pads"][1]["videoStream"]["resolution"], 9);
  EXPECT_EQ(parsed["pads"][1]["videoStream"]["frameRate"], 5);
  EXPECT_EQ(parsed["pads"][1]["videoStream"]["bitrate"], 13);
  // Searches the raw text, so the token is found in whatever field it might sit. A key named token
  // would fail the check as well.
  EXPECT_EQ(body.find("tok"), std::string::npos) << "the token travels in the headers only";
}

// Together the two groups cover the three asked pads in another order than they were asked, which
// is allowed. An accessInfo of null reads as empty text, whereas a number in a text field refuses
// the reply, as the fault table shows.
TEST(MixedBatchRequest, ValidReplyKeepsGroupsAndTheirTexts) {
  const auto reply = readTokenReply(
      true, 0,
      envelope(group(1, R"("P2","P1")", R"(,"roomToken":"rt","roomCode":"rc","appId":"app","accessInfo":null)") +
               "," + group(3, R"("P3")", R"(,"roomToken":"vs","accessInfo":"ai","requestId":"r9")")),
      kAsked);
  // Stops the test here on a refused reply, whose groups are empty and must not be indexed.
  ASSERT_EQ(reply.code, 0) << reply.message;
  EXPECT_TRUE(reply.jsonValid);
  EXPECT_EQ(reply.traceId, "t-1");
  ASSERT_EQ(reply.groups.size(), 2u);
  EXPECT_EQ(reply.groups[0].streamType, 1);
  EXPECT_EQ(reply.groups[0].padCodes, (std::vector<std::string>{"P2", "P1"}));
  EXPECT_EQ(reply.groups[0].roomToken, "rt");
  EXPECT_EQ(reply.groups[0].roomCode, "rc");
  EXPECT_EQ(reply.groups[0].appId, "app");
  EXPECT_EQ(reply.groups[0].accessInfo, "");
  EXPECT_EQ(reply.groups[1].accessInfo, "ai");
  EXPECT_EQ(reply.groups[1].requestId, "r9");
}

// Each row breaks one thing and expects the code, the message and an empty group list. The rows
// follow the reading from the outside in: transfer, JSON, the service's own code, then the
// grouping of the pads.
TEST(MixedBatchRequest, EveryFaultOfTheReplyFailsTheWholeRequest) {
  // The first two values after the name are the transfer's outcome and the body is what arrived.
  // The last two are the expected code and message.
  struct Row {
    const char* what;
    bool ok;
    unsigned transfer;
    std::string body;
    int code;
    std::string message;
  };
  const std::string all = R"("P1","P2","P3")";
  // Zero means success to the caller, so a failure that brings a zero is turned into -1, both for
  // a transfer without a code and for a service code of 0. A data member that is not an array
  // keeps the service's 200, which is not zero and so still a failure. The 1001 brackets go one
  // past the JSON reader's default nesting limit of 1000, which has to end in an ordinary refusal
  // and not in an exception.
  const Row rows[] = {
      {"transfer failed", false, 28, "", 28, HttpClient::getErrorStr(28)},
      {"transfer failed without a code", false, 0, "", -1, HttpClient::getErrorStr(0)},
      {"not json", true, 0, "<html>", -1, kInvalidResponse},
      {"not an object", true, 0, "[1]", -1, kInvalidResponse},
      {"nesting deeper than the reader takes", true, 0, std::string(1001, '['), -1, kInvalidResponse},
      {"deep nesting inside the envelope", true, 0, R"({"code":200,"data":)" + std::string(1001, '['), -1,
       kInvalidResponse},
      {"service code", true, 0, R"({"code":1211,"msg":"no device","data":null})", 1211, "no device"},
      {"code 0", true, 0, R"({"code":0,"msg":"odd","data":[]})", -1, "odd"},
      {"code not an integer", true, 0, R"({"code":"200","data":[]})", -1, kInvalidResponse},
      {"data not an array", true, 0, R"({"code":200,"msg":"ok","data":{}})", 200, "ok"},
      {"pad twice", true, 0, envelope(group(2, all) + "," + group(4, R"("P1")")), -1, kInvalidGrouping},
      {"pad missing", true, 0, envelope(group(2, R"("P1","P2")")), -1, kInvalidGrouping},
      {"pad not asked", true, 0, envelope(group(2, R"("P1","P2","P3","P4")")), -1, kInvalidGrouping},
      {"pad not a string", true, 0, envelope(group(2, R"("P1","P2",3)")), -1, kInvalidGrouping},
      {"item not an object", true, 0, envelope(group(2, all) + ",7"), -1, kInvalidGrouping},
      {"stream type missing", true, 0, envelope(R"({"padCodes":[)" + all + R"(],"token":{}})"), -1, kInvalidGrouping},
      {"stream type text", true, 0, envelope(R"({"padCodes":[)" + all + R"(],"token":{"streamType":"2"}})"), -1,
       kInvalidGrouping},
      {"token text a number", true, 0, envelope(group(1, all, R"(,"roomToken":5)")), -1, kInvalidGrouping},
      {"padCodes missing", true, 0, envelope(R"({"token":{"streamType":2}})"), -1, kInvalidGrouping},
  };
  for (const auto& row : rows) {
    const auto reply = readTokenReply(row.ok, row.transfer, row.body, kAsked);
    EXPECT_EQ(reply.code, row.code) << row.what;
    EXPECT_EQ(reply.message, row.message) << row.what;
    // No group may survive a fault, even where an earlier item was sound, so that a caller cannot
    // apply half a reply.
    EXPECT_TRUE(reply.groups.empty()) << row.what;
  }
}

// Makes a group that is complete for its type, so a test only has to clear the one text it wants
// missing. With the default room and app, all groups of type 1 share one room.
BatchRtcTokenGroup tokenGroup(int type, std::vector<std::string> pads, std::string room = "rc",
                              std::string app = "app") {
  BatchRtcTokenGroup g;
  g.streamType = type;
  g.padCodes = std::move(pads);
  g.roomToken = "rt";
  g.roomCode = std::move(room);
  g.appId = std::move(app);
  g.accessInfo = type == 3 ? "ai" : "";
  return g;
}

// Nine groups in one reply cover each route, the two incomplete groups and a second group of a
// type that takes only one.
TEST(MixedRoutePlan, EachStreamTypeItsRoute) {
  // A Velk group needs its access information and a ByteRtc group its room token. Clearing either
  // one turns the group into a failure.
  auto velkWithout = tokenGroup(3, {"V2"});
  velkWithout.accessInfo.clear();
  auto byteWithout = tokenGroup(1, {"B3"});
  byteWithout.roomToken.clear();
  // V3 is complete but follows V1, which already holds the single Velk place. B2 also comes second
  // for its type, yet it names the same room as B1 and joins it.
  const std::vector<BatchRtcTokenGroup> groups = {tokenGroup(1, {"B1"}), tokenGroup(2, {"P1"}), tokenGroup(3, {"V1"}),
                                                  tokenGroup(4, {"N1"}), tokenGroup(9, {"X1"}), velkWithout,
                                                  tokenGroup(1, {"B2"}), byteWithout, tokenGroup(3, {"V3"})};
  // The filter 0 lets every stream type through, and the empty ByteRoom means that no room is in
  // use yet.
  const auto plan = planRoutes(groups, 0, ByteRoom(), "u1");
  // The routes stand at the positions of the groups. A refused group shows as Pending, while type
  // 9, which has no route, shows as Ignored.
  EXPECT_EQ(plan.groupRoutes, (std::vector<Route>{Route::ByteRtc, Route::P2p, Route::Velk, Route::Vorn, Route::Ignored,
                                                  Route::Pending, Route::ByteRtc, Route::Pending, Route::Pending}));
  ASSERT_TRUE(plan.byteGroup);
  EXPECT_EQ(plan.byteGroup->padCodes, (std::vector<std::string>{"B1", "B2"})) << "one room: one group";
  ASSERT_TRUE(plan.velkGroup);
  EXPECT_EQ(plan.velkGroup->padCodes, std::vector<std::string>{"V1"});
  // Failed pads keep the order of the reply, and the ignored X1 is not among them.
  EXPECT_EQ(plan.failed, (std::vector<std::string>{"V2", "B3", "V3"}));
  EXPECT_EQ(plan.ignored, std::vector<std::string>{"X1"});
  // The counts cover accepted groups only: B3 adds nothing to the 2, nor do V2 and V3 to the 1.
  EXPECT_EQ(plan.byteCount, 2);
  EXPECT_EQ(plan.velkCount, 1);
  EXPECT_EQ(plan.failureMessage, kGroupsRefused);
  // With no room in use, the plan takes the room from the reply and the user from the caller's
  // argument.
  EXPECT_EQ(plan.room.roomCode, "rc");
  EXPECT_EQ(plan.room.userId, "u1");
}

// A filter other than 0 keeps its own type and turns the rest into Ignored. Their pads are listed
// as ignored and not as failed, since nothing went wrong with them.
TEST(MixedRoutePlan, FilterRoutesOneTypeOnly) {
  const std::vector<BatchRtcTokenGroup> groups = {tokenGroup(1, {"B1"}), tokenGroup(2, {"P1"}), tokenGroup(3, {"V1"}),
                                                  tokenGroup(4, {"N1"})};
  EXPECT_EQ(planRoutes(groups, 3, ByteRoom(), "u").groupRoutes,
            (std::vector<Route>{Route::Ignored, Route::Ignored, Route::Velk, Route::Ignored}));
  const auto byteOnly = planRoutes(groups, 1, ByteRoom(), "u");
  EXPECT_EQ(byteOnly.groupRoutes, (std::vector<Route>{Route::ByteRtc, Route::Ignored, Route::Ignored, Route::Ignored}));
  EXPECT_EQ(byteOnly.ignored, (std::vector<std::string>{"P1", "V1", "N1"}));
}

// The ByteRtc pads share one room, and a room is the same only when app, room code and user all
// agree. Each row changes one of the three, either between two groups of the reply or against the
// room in use.
TEST(MixedRoutePlan, AnotherByteRoomRefusesEveryByteRtcPad) {
  struct Row {
    const char* what;
    std::vector<BatchRtcTokenGroup> groups;
    ByteRoom inUse;
  };
  const Row rows[] = {
      {"two rooms in one reply", {tokenGroup(1, {"B1"}), tokenGroup(1, {"B2"}, "other")}, {}},
      {"two apps in one reply", {tokenGroup(1, {"B1"}), tokenGroup(1, {"B2"}, "rc", "app2")}, {}},
      {"room in use differs", {tokenGroup(1, {"B1", "B2"})}, {"app", "old", "u1"}},
      {"app in use differs", {tokenGroup(1, {"B1", "B2"})}, {"app0", "rc", "u1"}},
      {"user in use differs", {tokenGroup(1, {"B1", "B2"})}, {"app", "rc", "u0"}},
  };
  for (const auto& row : rows) {
    auto groups = row.groups;
    // Appended last in every row, so that the final route is known to belong to the peer-to-peer
    // group.
    groups.push_back(tokenGroup(2, {"P1"}));
    const auto plan = planRoutes(groups, 0, row.inUse, "u1");
    EXPECT_FALSE(plan.byteGroup) << row.what;
    // B1 fails too, although it came first and would be acceptable alone. A conflict refuses all
    // ByteRtc pads and does not pick a winner.
    EXPECT_EQ(plan.failed, (std::vector<std::string>{"B1", "B2"})) << row.what;
    EXPECT_EQ(plan.failureMessage, kByteRoomConflict) << row.what;
    EXPECT_EQ(plan.groupRoutes.back(), Route::P2p) << row.what << ": the other pads proceed";
    // Leaves out the last route, which is the appended P2p group.
    for (size_t i = 0; i + 1 < plan.groupRoutes.size(); ++i) EXPECT_EQ(plan.groupRoutes[i], Route::Pending) << row.what;
    // In the first two rows no room was in use, so the code must still be empty: B1's room is not
    // taken over from a refused reply.
    EXPECT_EQ(plan.room.roomCode, row.inUse.roomCode) << row.what << ": the room in use stays";
  }
  // The counterpart to the rows above: the same app, room and user as the one in use is accepted,
  // so more pads can join a running room.
  const auto same = planRoutes({tokenGroup(1, {"B1"})}, 0, {"app", "rc", "u1"}, "u1");
  EXPECT_TRUE(same.byteGroup) << "the room in use again";
}

}  // namespace
}  // namespace corvane::mixed_batch
