/*
 * Checks four helpers of the client one by one, without a client, a session or a network. The
 * queue and the callback scope are driven through a sequence of calls, because what they do
 * depends on what came before: a push past the limit, a reset between wrapping work and running
 * it. The token reply and the monitor report are checked with tables of input texts, where a
 * malformed text has to end in a defined value and not in an exception. The encrypted texts are
 * made in the test itself with the same AES helper.
 */
#include "client/ApplyToken.h"
#include "client/CallbackScope.h"
#include "client/PreSessionQueue.h"
#include "client/RtcMonitorReport.h"
#include "core/engine/AESUtil.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace corvane;

namespace {

TEST(PreSessionQueue, LifetimeFromTheEnvironmentText) {
  struct Case {
    const char* text;
    int64_t ttl;
  };
  // The number is read from the front of the text, so "250ms" gives 250. Text without leading
  // digits, and a number too large for the type, fall back to 3000. Zero and negative values are
  // kept as given.
  const Case cases[] = {{nullptr, 3000}, {"", 3000}, {"abc", 3000}, {"1500", 1500},
                        {"250ms", 250},  {"0", 0},   {"-1", -1},    {"99999999999999999999", 3000}};
  for (const auto& c : cases) EXPECT_EQ(PreSessionQueue::parseTtl(c.text), c.ttl) << (c.text ? c.text : "(unset)");
}

TEST(PreSessionQueue, KeepsTheNewestSixtyFour) {
  PreSessionQueue queue;
  // The index doubles as queue time and text, so an entry tells which push it came from. 70 pushes
  // into 64 places drop the oldest six, 0 to 5. The front is then 6, whose even index also makes
  // its flag true.
  for (int i = 0; i < 70; ++i) queue.push(i, std::to_string(i), i % 2 == 0);
  EXPECT_EQ(queue.size(), 64u);
  auto entries = queue.takeAll();
  ASSERT_EQ(entries.size(), 64u);
  EXPECT_EQ(entries.front().json, "6");
  EXPECT_EQ(entries.front().queuedAtMs, 6);
  EXPECT_TRUE(entries.front().groupFlag);
  EXPECT_EQ(entries.back().json, "69");
  EXPECT_EQ(queue.size(), 0u);
}

TEST(CallbackScope, ResetAndClearVoidEarlierWork) {
  CallbackScope scope;
  int ran = 0;
  auto before = scope.guard([&] { ++ran; });
  before();
  EXPECT_EQ(ran, 1);
  // A reset voids what was wrapped earlier but leaves the scope usable: the work wrapped next runs
  // again.
  scope.reset();
  before();
  EXPECT_EQ(ran, 1) << "guarded before the reset";
  auto after = scope.guard([&] { ++ran; });
  std::vector<CallbackScope::Task> posted;
  // Calling the dispatched function only hands a task to the poster, so ran stays 2. The task
  // checks the scope once more when it runs. The clear falls between the two moments; without that
  // second check ran would become 12.
  auto dispatched = scope.dispatch([&](CallbackScope::Task t) { posted.push_back(std::move(t)); }, [&] { ran += 10; });
  after();
  EXPECT_EQ(ran, 2);
  dispatched();
  ASSERT_EQ(posted.size(), 1u);
  scope.clear();
  after();
  posted[0]();
  EXPECT_EQ(ran, 2) << "cleared";
  // A wrapped task may outlive its scope, so it must be able to tell that the scope is gone
  // without touching the destroyed object.
  CallbackScope::Task outlived;
  {
    CallbackScope gone;
    outlived = gone.guard([&] { ++ran; });
  }
  outlived();
  EXPECT_EQ(ran, 2) << "the scope's end voids it";
}

TEST(CallbackScope, AnyThreadMayGuardAndReset) {
  CallbackScope scope;
  std::atomic<int> ran{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        // Another thread may reset the scope between the wrapping and the call, which voids that
        // one increment. The total therefore varies from run to run, up to 8000, and only a lower
        // bound can be checked.
        scope.guard([&] { ++ran; })();
        if (i % 100 == 0) scope.reset();
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_GT(ran.load(), 0);
}

TEST(ApplyToken, ReplyMembersOfOtherTypesReadAsEmpty) {
  struct Case {
    const char* body;
    bool parsed;
    int code;
    int streamType;
    const char* roomToken;
  };
  // A code of the wrong type reads as -1, but an absent code reads as 0, so the two stay
  // distinguishable. Only a text whose top level is an object counts as parsed: "[200]" is valid
  // JSON and still gives false.
  const Case cases[] = {
      {"{\"code\":200,\"msg\":\"ok\",\"data\":{\"streamType\":4,\"roomToken\":\"t\"}}", true, 200, 4, "t"},
      {"{\"code\":\"200\",\"data\":{\"streamType\":4}}", true, -1, 4, ""},
      {"{\"code\":200,\"data\":{\"streamType\":\"4\",\"roomToken\":5}}", true, 200, 0, ""},
      {"{\"code\":200,\"data\":[1]}", true, 200, 0, ""},
      {"{\"msg\":\"no code\"}", true, 0, 0, ""},
      {"[200]", false, 0, 0, ""},
      {"<html>500</html>", false, 0, 0, ""},
  };
  for (const auto& c : cases) {
    const auto reply = applytoken::parse(c.body);
    EXPECT_EQ(reply.parsed, c.parsed) << c.body;
    EXPECT_EQ(reply.code, c.code) << c.body;
    EXPECT_EQ(reply.data.streamType, c.streamType) << c.body;
    EXPECT_EQ(reply.data.roomToken, c.roomToken) << c.body;
  }
}

TEST(ApplyToken, DecryptedPeerToPeerTextsMustHaveTheirShape) {
  struct Case {
    const char* signal;
    const char* stuns;
    std::string expectSignal;
    std::string expectStuns;
  };
  // Each text is judged by itself: "noport" empties the signal server and leaves the list "[]" in
  // place. A signal server is host and port, or a ws or wss address with a host; a path, a space,
  // another scheme or port 99999 empties it. The server lists must be JSON arrays.
  const Case cases[] = {
      {"127.0.0.1:7001", "[{\"urls\":\"stun:127.0.0.1:3478\"}]", "127.0.0.1:7001", "[{\"urls\":\"stun:127.0.0.1:3478\"}]"},
      {"signal.example-host.test:443", "[]", "signal.example-host.test:443", "[]"},
      {"[::1]:9000", "[]", "[::1]:9000", "[]"},
      {"127.0.0.1:7001/../../x", "{\"not\":\"a list\"}", "", ""},
      {"host:99999", "[", "", ""},
      {"evil host:80", "[]", "", "[]"},
      {"noport", "[]", "", "[]"},
      {"wss://signal.example-host.test:443", "[]", "wss://signal.example-host.test:443", "[]"},
      {"ws://127.0.0.1:7001", "[]", "ws://127.0.0.1:7001", "[]"},
      {"http://127.0.0.1:7001", "[]", "", "[]"},
      {"wss://", "[]", "", "[]"},
  };
  for (const auto& c : cases) {
    TokenReply reply;
    reply.signalServer = AESUtil::Encrypt(c.signal, "PAD1");
    reply.stuns = AESUtil::Encrypt(c.stuns, "PAD1");
    reply.turns = AESUtil::Encrypt("[]", "PAD1");
    // Decrypts in place: the members hold cipher text before the call and plain text, or nothing,
    // after it.
    applytoken::decryptPeerToPeer(reply, "PAD1");
    EXPECT_EQ(reply.signalServer, c.expectSignal) << c.signal;
    EXPECT_EQ(reply.stuns, c.expectStuns) << c.stuns;
    EXPECT_EQ(reply.turns, "[]");
  }
  TokenReply wrongKey;
  wrongKey.signalServer = AESUtil::Encrypt("127.0.0.1:1", "PAD1");
  applytoken::decryptPeerToPeer(wrongKey, "PAD2");
  EXPECT_EQ(wrongKey.signalServer, "") << "a text for another device does not decrypt";
}

TEST(RtcMonitorReport, EmbeddedJsonRules) {
  struct Case {
    const char* name;
    std::function<bool(Json::Value&)> attach;
    bool result;
    const char* embedded;  // null: none
  };
  // Data must be a strict JSON object, while a closing detail may also be plain text, which is
  // wrapped as a message. A false result goes with a report that has no embedded text.
  const Case cases[] = {
      {"data: object", [](Json::Value& r) { return rtcmonitor::attachRtcMonitorData(r, "{\"a\":1}"); }, true,
       "{\"a\":1}"},
      {"data: array", [](Json::Value& r) { return rtcmonitor::attachRtcMonitorData(r, "[1]"); }, false, nullptr},
      {"data: empty", [](Json::Value& r) { return rtcmonitor::attachRtcMonitorData(r, ""); }, false, nullptr},
      {"data: not strict JSON", [](Json::Value& r) { return rtcmonitor::attachRtcMonitorData(r, "{'a':1}"); }, false,
       nullptr},
      {"closed: text", [](Json::Value& r) { return rtcmonitor::attachRtcMonitorClosedData(r, "bye \"now\""); }, true,
       "{\"message\":\"bye \\\"now\\\"\"}"},
      {"closed: object", [](Json::Value& r) { return rtcmonitor::attachRtcMonitorClosedData(r, "{\"b\":2}"); }, true,
       "{\"b\":2}"},
      {"closed: empty", [](Json::Value& r) { return rtcmonitor::attachRtcMonitorClosedData(r, ""); }, false, nullptr},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh report, or an earlier attachment would hide a missing one.
    Json::Value report = rtcmonitor::makeReport("P", 3, 1, 2, 0);
    EXPECT_EQ(c.attach(report), c.result) << c.name;
    if (c.embedded)
      EXPECT_EQ(report["embeddedJson"].asString(), c.embedded) << c.name;
    else
      EXPECT_FALSE(report.isMember("embeddedJson")) << c.name;
  }
}

TEST(RtcMonitorReport, VornFailureAndClosedMessage) {
  Json::Value diag(Json::objectValue);
  diag["zeta"] = 1;
  Json::Value vorn = rtcmonitor::makeReport("P", 4, 1, 2, 0);
  // The error code becomes a string, and the diagnostic members are merged into the same object,
  // in key order.
  rtcmonitor::attachVornRtcMonitorFailure(vorn, false, 77, "ice failed", diag);
  EXPECT_EQ(vorn["embeddedJson"].asString(),
            "{\"errorCode\":\"77\",\"message\":\"ice failed\",\"reason\":\"error\",\"zeta\":1}");
  Json::Value success = rtcmonitor::makeReport("P", 4, 1, 2, 1);
  rtcmonitor::attachVornRtcMonitorFailure(success, true, 0, "", diag);
  EXPECT_FALSE(success.isMember("embeddedJson")) << "only failures of type 4";
  Json::Value other = rtcmonitor::makeReport("P", 2, 1, 2, 0);
  rtcmonitor::attachVornRtcMonitorFailure(other, true, 0, "", Json::Value());
  EXPECT_FALSE(other.isMember("embeddedJson"));

  // The message is taken out only when the request id is a string. With the number 1 there, the
  // whole text comes back.
  EXPECT_EQ(rtcmonitor::rtcMonitorClosedMessage("{\"request_id\":\"r\",\"message\":\"m\"}"), "m");
  EXPECT_EQ(rtcmonitor::rtcMonitorClosedMessage("{\"request_id\":1,\"message\":\"m\"}"),
            "{\"request_id\":1,\"message\":\"m\"}");
  EXPECT_EQ(rtcmonitor::rtcMonitorClosedMessage("plain"), "plain");
}

}  // namespace
