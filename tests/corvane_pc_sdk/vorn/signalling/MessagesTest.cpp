/*
 * Pins down the exact text that the Vorn frame builders write and the way VornParseInbound takes a
 * frame apart again. Builder output first goes through masked, which swaps the random id and the
 * clock value for fixed words so that whole frames can be compared as strings. The tests are
 * mostly tables, and each row carries its own input and expected result. A last test feeds a built
 * frame to the parser, so the two sides are also held to each other.
 */
#include <gtest/gtest.h>

#include <json/json.h>

#include <regex>
#include <string>
#include <vector>

#include "VornMessages.h"
#include "WireTestSupport.h"

namespace {

using namespace corvane;
using wiretest::parse;

// The frame with its random and time members replaced by fixed markers.
std::string masked(const std::string& frame) {
  // Matches a lower-case version 4 UUID, with the 4 and the 8, 9, a or b in their fixed places. An
  // id of another shape stays unmasked, so the comparison fails and the id format is tested too.
  static const std::regex mid(R"("mid":"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")");
  // Thirteen digits is a present-day Unix time in milliseconds. A value in seconds has ten digits
  // and stays unmasked; with fourteen digits one would be left over after TS.
  static const std::regex ts(R"("ts":[0-9]{13})");
  return std::regex_replace(std::regex_replace(frame, mid, "\"mid\":MID"), ts, "\"ts\":TS");
}

TEST(VornFrames, EveryBuilderWritesItsMembersInByteOrder) {
  struct Case {
    const char* name;
    std::string frame;
    const char* expected;
  };
  // Members stand in alphabetical order. The rows also fix what empty arguments do: an empty
  // revision turns groupInput into a plain broadcast, and an empty track drops that member, while
  // session_id is written even when empty. A broadcast leaves from empty although "u1" is passed
  // in.
  const Case cases[] = {
      {"broadcast", VornBuildBroadcast(R"({"a":1})", "u1"),
       R"({"from":"","kind":"broadcast","mid":MID,"payload":{"a":1},"ts":TS})"},
      {"group input", VornBuildGroupInput(R"({"a":1})", "7"),
       R"({"from":"","kind":"groupInput","mid":MID,"payload":{"a":1},"revision":"7","ts":TS})"},
      {"group input without revision", VornBuildGroupInput(R"({"a":1})", ""),
       R"({"from":"","kind":"broadcast","mid":MID,"payload":{"a":1},"ts":TS})"},
      {"user", VornBuildUser("u2", "hi", "u1"),
       R"({"from":"u1","kind":"user","mid":MID,"payload":"hi","to":"u2","ts":TS})"},
      {"subscribe", VornBuildSubscribeControl("sub", "u1", "small"),
       R"({"from":"u1","kind":"subscribeControl","op":"sub","track":"small"})"},
      {"subscribe without track", VornBuildSubscribeControl("sub", "u1", ""),
       R"({"from":"u1","kind":"subscribeControl","op":"sub"})"},
      {"media state", VornBuildMediaState("cameraOn", "u1", "cam"),
       R"({"event":"cameraOn","from":"u1","kind":"mediaState","track":"cam"})"},
      {"media state without track", VornBuildMediaState("micOff", "u1", ""),
       R"({"event":"micOff","from":"u1","kind":"mediaState"})"},
      {"track state", VornBuildTrackState("recv", "small", "small", true, "u1"),
       R"({"active":true,"dir":"recv","from":"u1","kind":"trackState","session_id":"","stream_type":"small","track":"small"})"},
      {"track state without track", VornBuildTrackState("send", "inject", "", false, "u1"),
       R"({"active":false,"dir":"send","from":"u1","kind":"trackState","session_id":"","stream_type":"inject"})"},
      {"heartbeat", VornBuildHeartbeat(), R"({"kind":"heartbeat","ts":TS})"},
  };
  for (const Case& c : cases) EXPECT_EQ(masked(c.frame), c.expected) << c.name << ": " << c.frame;
}

TEST(VornFrames, PayloadEmbedding) {
  struct Case {
    std::string payload;
    const char* embedded;
  };
  const Case cases[] = {
      {"hello", R"("hello")"},
      {"42", "42"},
      {"", R"("")"},
      {R"({"b":[1,2],"a":null})", R"({"a":null,"b":[1,2]})"},
      {"\"quoted\"", R"("quoted")"},
      {"caf\xc3\xa9", R"("caf\u00e9")"},
      {std::string(3000, '['), nullptr},
  };
  for (const Case& c : cases) {
    const Json::Value frame = parse(VornBuildBroadcast(c.payload, "u"));
    if (c.embedded) {
      EXPECT_EQ(wiretest::compact(frame["payload"]), c.embedded) << c.payload;
    } else {
      EXPECT_TRUE(frame["payload"].isString()) << "not JSON: sent as text";
    }
  }
}

// Two frames with equal content, built back to back, can carry the same ts, so mid has to tell
// them apart.
TEST(VornFrames, FramesOfOneMillisecondDifferInMid) {
  const Json::Value a = parse(VornBuildBroadcast("x", ""));
  const Json::Value b = parse(VornBuildBroadcast("x", ""));
  EXPECT_NE(a["mid"].asString(), b["mid"].asString());
}

TEST(VornParseInbound, SplitsKindSenderAndPayload) {
  struct Case {
    const char* name;
    const char* frame;
    bool ok;
    const char* kind;
    const char* from;
    const char* payload;
  };
  // KEEP is the value payload holds before the call. In accepted rows it shows that a frame
  // without a payload leaves the caller's string alone, whereas an explicit null overwrites it
  // with the text null. Scalar kinds and senders are turned into text (5, true), but an object or
  // array there rejects the frame.
  const Case cases[] = {
      {"object payload", R"({"kind":"user","from":"u1","payload":{ "x" : 1 }})", true, "user", "u1", R"({"x":1})"},
      {"string payload", R"({"kind":"user","from":"u1","payload":"abc"})", true, "user", "u1", "abc"},
      {"no payload", R"({"kind":"heartbeat"})", true, "heartbeat", "", "KEEP"},
      {"null payload", R"({"kind":"k","payload":null})", true, "k", "", "null"},
      {"number kind", R"({"kind":5,"from":true})", true, "5", "true", "KEEP"},
      {"no kind", R"({"payload":1})", true, "", "", "1"},
      {"ack", R"({"kind":"rtcReportAck","payload":{"seq":3}})", true, "rtcReportAck", "", R"({"seq":3})"},
      {"not json", "nope", false, "", "", "KEEP"},
      {"array", "[1,2]", false, "", "", "KEEP"},
      {"number", "7", false, "", "", "KEEP"},
      {"object kind", R"({"kind":{"a":1}})", false, "", "", "KEEP"},
      {"array from", R"({"kind":"k","from":[]})", false, "", "", "KEEP"},
  };
  for (const Case& c : cases) {
    std::string kind, from, payload = "KEEP";
    EXPECT_EQ(VornParseInbound(c.frame, kind, payload, from), c.ok) << c.name;
    // After a rejection the output strings are not compared, so the KEEP in those rows promises
    // nothing to callers.
    if (!c.ok) continue;
    EXPECT_EQ(kind, c.kind) << c.name;
    EXPECT_EQ(from, c.from) << c.name;
    EXPECT_EQ(payload, c.payload) << c.name;
  }
}

TEST(VornParseInbound, ReadsWhatTheBuildersWrite) {
  std::string kind, from, payload;
  ASSERT_TRUE(VornParseInbound(VornBuildUser("u2", R"({"k":"v"})", "u1"), kind, payload, from));
  EXPECT_EQ(kind, "user");
  EXPECT_EQ(from, "u1");
  EXPECT_EQ(payload, R"({"k":"v"})");
}

}  // namespace
