/*
 * Follows a phone client from its token request to the session that the reply leads to, with an
 * emulator answering over HTTP. The reply's stream type selects the kind of session, and a later
 * reply either updates that session in place or replaces it. Messages sent before a session exists
 * wait in a bounded queue that is flushed into the new one. Faults added to the emulator delay or
 * spoil replies, its journal shows which requests arrived, and the rig's manual clock drives
 * message ages and the watchdog.
 */
#include "support/ClientTest.h"

#include "core/engine/ConfigUtil.h"
#include "core/http/HttpClient.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace corvane;
using namespace corvane::fakes;

namespace {

class PhoneClientToken : public ClientTest {};


TEST_F(PhoneClientToken, RequestHasTheExactHeadersAndBody) {
  start("PC0001", "uid-1");
  auto entries = emulator_->waitForJournal("kind=http&path=/rtc/open/room/applyToken",
                                           [](const Json::Value& e) { return e.size() >= 1; });
  ASSERT_EQ(entries.size(), 1u);
  const Json::Value& entry = entries[0];
  EXPECT_EQ(entry["method"].asString(), "POST");
  EXPECT_EQ(entry["headers"]["Content-Type"].asString(), "application/json; charset=utf-8");
  EXPECT_EQ(entry["headers"]["token"].asString(), ClientRig::kToken);
  // Compared as raw text, so the order of the keys and the closing newline are part of what is
  // checked.
  EXPECT_EQ(entry["body"].asString(),
            "{\"expire\":86400,\"padCode\":\"PC0001\",\"sdkTerminal\":\"pc-rtc\",\"streamVersion\":\"1.0.19\","
            "\"userId\":\"20001\",\"uuid\":\"machine-1\",\"videoStream\":{\"bitrate\":1,\"frameRate\":8,"
            "\"resolution\":12}}\n");
  auto session = rig_->waitForSession(0);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(client().getStreamType(), 1);
}

// A phone that masters a Velk event sync streams over Velk whatever the reply
// names; as master of another type's sync, or not master at all, it keeps the reply's.
TEST_F(PhoneClientToken, TheMasterOfAVelkEventSyncStreamsOverVelk) {
  std::vector<std::pair<std::string, int>> asked;
  std::mutex askedMutex;
  rig_->eventSyncMaster = [&](const std::string& pad, int type) {
    // The client may call the hook from a thread other than the test's, so the list is locked here
    // and again when it is read.
    std::lock_guard<std::mutex> lock(askedMutex);
    asked.emplace_back(pad, type);
    return pad == "PC0001" && type == 3;
  };
  auto session = startSession("PC0001", "uid-m");
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->getEngineType(), 3);
  EXPECT_EQ(client().getStreamType(), 3);
  client_.reset();
  session = startSession("PC0002", "uid-f", 1);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->getEngineType(), 2);
  std::lock_guard<std::mutex> lock(askedMutex);
  // One question per start, each about type 3. PC0001 gets true and moves from the reply's type 1
  // to 3; PC0002 gets false and keeps type 2.
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, int>>{{"PC0001", 3}, {"PC0002", 3}}));
}

TEST_F(PhoneClientToken, EachStreamTypeGetsItsStartTexts) {
  struct Case {
    const char* pad;
    int type;
  };
  const Case cases[] = {{"PC0001", 1}, {"PC0002", 2}, {"PC0003", 3}, {"PC0004", 4}};
  size_t made = 0;
  for (const auto& c : cases) {
    client_.reset();
    start(c.pad, std::string("uid-") + c.pad);
    auto session = rig_->waitForSession(made++);
    ASSERT_NE(session, nullptr) << c.pad;
    ASSERT_TRUE(session->waitForCall("start")) << c.pad;
    EXPECT_EQ(session->getEngineType(), c.type);
    const auto calls = session->calls();
    // The calls that have to happen in this order: observer and sink are in place before start, so
    // the session cannot begin without them. Other recorded calls are filtered out first, since
    // they differ by type. The sink is null because this test sets none.
    const std::vector<std::string> wiring = {"initCallbackContext", "setSessionObserver", "setVideoSink null", "start"};
    std::vector<std::string> seen;
    for (const auto& call : calls)
      if (std::find(wiring.begin(), wiring.end(), call) != wiring.end()) seen.push_back(call);
    EXPECT_EQ(seen, wiring) << c.pad;
    const auto texts = session->startTexts();
    const std::string room = "room-" + std::string(c.pad);
    // The same position in the start texts means different things by type: the room name is at
    // index 1 for types 1, 2 and 4, while type 3 has its access information there.
    switch (c.type) {
      case 1:
        EXPECT_EQ(texts[1], room);
        EXPECT_EQ(texts[3], "20001");
        EXPECT_TRUE(texts[4].empty());
        break;
      case 2:
        EXPECT_EQ(texts[1], room);
        EXPECT_EQ(texts[4], emulator_->address("signalling")) << "decrypted with the device code";
        EXPECT_EQ(texts[5], "[{\"urls\":\"stun:127.0.0.1:3478\"}]");
        EXPECT_EQ(texts[6], "[]");
        break;
      case 3:
        EXPECT_FALSE(texts[0].empty());  // room token first
        EXPECT_FALSE(texts[1].empty());  // then the access information
        EXPECT_TRUE(texts[2].empty());
        break;
      case 4:
        EXPECT_EQ(texts[1], room);
        EXPECT_FALSE(texts[4].empty());
        EXPECT_TRUE(session->called("setFirstFrameTimer 5000"));
        break;
    }
  }
}

TEST_F(PhoneClientToken, SwitchFromVornToPeerToPeerDetachesAndStopsTheOldSession) {
  emulator_->setStreamType("PC0006", 4);
  start("PC0006", "uid-a");
  auto vorn = rig_->waitForSession(0);
  ASSERT_NE(vorn, nullptr);
  ASSERT_EQ(vorn->getEngineType(), 4);
  emulator_->setStreamType("PC0006", 2);
  // A renewal from the leg: the reply now names peer-to-peer.
  client().sendKeyCode(1, 29);
  // The session's warning makes the client ask for a new token without a call from the program.
  // The emulator's answer was changed beforehand, so this renewal brings a type switch.
  vorn->observer()->onTokenWillExpire();
  auto p2p = rig_->waitForSession(1);
  ASSERT_NE(p2p, nullptr);
  EXPECT_EQ(p2p->getEngineType(), 2);
  ASSERT_TRUE(vorn->waitForCall("stop"));
  const auto calls = vorn->calls();
  // Gives the position of the first matching call, or the list's size when there is none. A
  // missing detach therefore fails the comparison, because the size cannot be less than the
  // position of the stop that was just awaited.
  auto at = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
  EXPECT_LT(at("setSessionObserver null"), at("stop"));
  EXPECT_LT(at("setVideoSink null"), at("stop"));
  EXPECT_EQ(vorn->observer(), nullptr);
  EXPECT_EQ(client().getStreamType(), 2);
  // Puts the pad back to the type it had at the start of the test, so the change does not stay
  // behind in the emulator.
  emulator_->setStreamType("PC0006", 4);
}

// Peer-to-peer has no in-place renewal: even when the reply names type 2 again, a second session
// is made and the first is detached and stopped.
TEST_F(PhoneClientToken, SameTypeReplyReplacesPeerToPeerAsATypeSwitchDoes) {
  start("PC0002", "uid-a");
  auto first = rig_->waitForSession(0);
  ASSERT_NE(first, nullptr);
  first->observer()->onTokenWillExpire();
  auto second = rig_->waitForSession(1);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(first->waitForCall("stop"));
  EXPECT_TRUE(first->called("setSessionObserver null"));
  EXPECT_TRUE(first->called("setVideoSink null"));
}

TEST_F(PhoneClientToken, RenewalUpdatesByteRtcAndVornInPlace) {
  struct Case {
    const char* pad;
    const char* update;
  };
  const Case cases[] = {{"PC0001", "updateToken "}, {"PC0004", "updateAccessInfo "}};
  size_t made = 0;
  for (const auto& c : cases) {
    client_.reset();
    start(c.pad, "uid-r");
    auto session = rig_->waitForSession(made++);
    ASSERT_NE(session, nullptr);
    session->observer()->onTokenWillExpire();
    // Filtered by pad, because the journal also holds the other case's requests. The two expected
    // are the first request and the renewal.
    auto requests = emulator_->waitForJournal(std::string("kind=http&path=/rtc/open/room/applyToken&padCode=") + c.pad,
                                              [](const Json::Value& e) { return e.size() >= 2; });
    ASSERT_EQ(requests.size(), 2u);
    // The journal proves only that the renewal request arrived. The reply has to be handled as
    // well before the session's calls are searched.
    ASSERT_TRUE(rig_->waitForHttpIdle());
    bool updated = false;
    // The recorded call carries its arguments after the name, so only the start of the text is
    // compared.
    for (const auto& call : session->calls()) updated |= call.rfind(c.update, 0) == 0;
    EXPECT_TRUE(updated) << c.pad;
    // made already counts this case's session, so an equal size means that the renewal added none.
    EXPECT_EQ(rig_->sessions().size(), made) << "no new session for " << c.pad;
    EXPECT_EQ(rig_->observer.events(), std::vector<std::string>{}) << "the program does not see the renewal";
  }
}

TEST_F(PhoneClientToken, UnknownStreamTypeKeepsTheQueueAndTheWatchdogFires) {
  client().sendKeyCode(7);
  start("PC0007", "uid-7");
  ASSERT_TRUE(rig_->waitForHttpIdle());
  EXPECT_EQ(client().getStreamType(), 7);
  EXPECT_TRUE(rig_->sessions().empty());
  EXPECT_EQ(client().queuedMessages(), 1u);
  // Without a session the attempt never completes, and 5000 ms on the manual clock is enough to
  // trigger the watchdog's report.
  rig_->time.advance(5000);
  auto reports = emulator_->waitForJournal("kind=rtcMonitor&padCode=PC0007",
                                           [](const Json::Value& e) { return e.size() >= 1; });
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["report"]["result"].asInt(), 0);
  EXPECT_EQ(reports[0]["report"]["streamType"].asInt(), 7);
  EXPECT_FALSE(reports[0]["report"].isMember("embeddedJson"));
  // The key is now 5000 ms old, past the age at which a flush drops it, yet it still counts: age
  // matters only when the queue is flushed, and here that never happens.
  EXPECT_EQ(client().queuedMessages(), 1u);
}

TEST_F(PhoneClientToken, FailuresReachTheObserverAsAttemptErrors) {
  struct Case {
    const char* name;
    Json::Value fault;
    std::string expected;
  };
  Json::Value html = tokenFault("PC0005");
  html["action"] = "status";
  html["status"] = 500;
  Json::Value code = tokenFault("PC0005");
  code["action"] = "code";
  code["code"] = 2031;
  code["msg"] = "not running";
  Json::Value malformedType = tokenFault("PC0005");
  malformedType["action"] = "body";
  // The code is the string "200" and not a number, so it does not pass as success. The observer
  // gets -1 with the reply's own message, while the unparsable reply gets -1 with a fixed text.
  malformedType["body"] = "{\"code\":\"200\",\"msg\":\"odd\",\"data\":[]}";
  const Case cases[] = {
      {"HTML 500", html, "onErrorForAttempt -1 Failed to parse response uid-f 0"},
      {"code not 200", code, "onErrorForAttempt 2031 not running uid-f 0"},
      {"code of another type", malformedType, "onErrorForAttempt -1 odd uid-f 0"},
  };
  for (const auto& c : cases) {
    emulator_->clearFaults();
    emulator_->addFault(c.fault);
    // A new rig brings an empty observer, so waitForPrefix cannot return the previous case's
    // error. The client is released before the rig it came from.
    client_.reset();
    rig_ = std::make_unique<ClientRig>(*emulator_);
    start("PC0005", "uid-f");
    EXPECT_EQ(rig_->observer.waitForPrefix("onErrorForAttempt"), c.expected) << c.name;
    EXPECT_TRUE(rig_->sessions().empty()) << c.name;
  }
}

TEST_F(PhoneClientToken, TransportFailureGivesTheHttpLibraryText) {
  // Set before start, because the request has to go to an address where the connection fails. The
  // HTTP library's code 7 then reaches the observer unchanged, together with that library's text
  // for it.
  ConfigUtil::instance()->setSdkHost("http://127.0.0.1:9");  // nothing listens on the discard port
  start("PC0005", "uid-t");
  const std::string error = rig_->observer.waitForPrefix("onErrorForAttempt");
  EXPECT_EQ(error, "onErrorForAttempt 7 " + HttpClient::getErrorStr(7) + " uid-t 0");
  // The journal is read only when no request is left open, so a report still being sent could not
  // be missed.
  ASSERT_TRUE(rig_->waitForHttpIdle());
  EXPECT_TRUE(emulator_->journal("kind=rtcMonitor").empty()) << "no report for a transport failure";
}

TEST_F(PhoneClientToken, StopBeforeTheReplyCreatesNoSession) {
  Json::Value slow = tokenFault("PC0001");
  slow["delayMs"] = 300;
  emulator_->addFault(slow);
  start("PC0001", "uid-s");
  emulator_->waitForJournal("kind=http&path=/rtc/open/room/applyToken",
                            [](const Json::Value& e) { return e.size() >= 1; });
  // The request has arrived and its reply is delayed by 300 ms, so the stop lands between them.
  // The stream type stays 0 because the late reply is not applied; a stop after a session was made
  // would keep that session's type.
  client().stop();
  ASSERT_TRUE(rig_->waitForHttpIdle());
  EXPECT_TRUE(rig_->sessions().empty());
  EXPECT_EQ(client().getStreamType(), 0);
}

// The queue holds 64 messages and gives up the oldest when full: of the codes 0 to 69 the first 70
// - 64 = 6 are lost, so the flush begins with 6 and ends with 69.
TEST_F(PhoneClientToken, SeventyQueuedMessagesLeaveTheNewestSixtyFour) {
  for (int code = 0; code < 70; ++code) client().sendKeyCode(code);
  start("PC0009", "uid-q");
  auto session = rig_->waitForSession(0);
  ASSERT_NE(session, nullptr);
  const auto messages = session->messages();
  ASSERT_EQ(messages.size(), 64u);
  EXPECT_EQ(messages.front(), "{\"keyCode\":6,\"touchType\":\"keystroke\"}\n");
  EXPECT_EQ(messages.back(), "{\"keyCode\":69,\"touchType\":\"keystroke\"}\n");
}

TEST_F(PhoneClientToken, StaleQueuedMessagesAreDroppedAtTheFlush) {
  client().sendKeyCode(1);
  // The key has to be in the queue before the clock moves, or it would get a later time and seem
  // younger. The second key needs its drain for the same reason.
  rig_->drain();
  rig_->time.advance(3000);
  client().sendKeyCode(2);
  rig_->drain();
  rig_->time.advance(1);
  start("PC0009", "uid-q");
  auto session = rig_->waitForSession(0);
  ASSERT_NE(session, nullptr);
  // 3001 ms old is past the lifetime; 1 ms old is not.
  EXPECT_EQ(session->messages(), std::vector<std::string>{"{\"keyCode\":2,\"touchType\":\"keystroke\"}\n"});
}

TEST_F(PhoneClientToken, ReplyForAnEarlierAttemptStillCreatesTheSessionWithoutTimingFields) {
  Json::Value slow = tokenFault("PC0004");
  slow["delayMs"] = 200;
  // The fault applies once, so only the first request is slow and the second attempt's reply can
  // overtake it.
  slow["times"] = 1;
  emulator_->addFault(slow);
  PhoneConfig first = rig_->config("PC0004", "uid-1");
  PhoneConfig second = rig_->config("PC0004", "uid-2");
  client().start(first);
  // The second start waits until the first request has arrived; otherwise the single delay could
  // fall on the wrong request.
  emulator_->waitForJournal("kind=http&path=/rtc/open/room/applyToken",
                            [](const Json::Value& e) { return e.size() >= 1; });
  client().start(second);
  ASSERT_TRUE(rig_->waitForHttpIdle());
  EXPECT_EQ(emulator_->journal("kind=http&path=/rtc/open/room/applyToken").size(), 2u);
  // Both replies have been handled by now. The one for uid-2 made the session, and the delayed one
  // found a leg already there.
  ASSERT_EQ(rig_->sessions().size(), 1u) << "the other reply updates the Vorn leg";
  const PhoneConfig& made = rig_->sessions()[0]->madeWith;
  // The leg is made from the reply's copy: timing facts only for the current attempt.
  EXPECT_EQ(made.eventUid, "uid-2");
  // Zero is the expected duration and not a missing value: request and reply happen at the same
  // reading of the manual clock, which is also why both times below equal wallMs().
  EXPECT_EQ(made.tokenSignMs, 0);  // the manual clock did not move
  EXPECT_EQ(made.tokenSignStartedAtMs, rig_->time.wallMs());
  EXPECT_EQ(made.pullRequestedAtMs, rig_->time.wallMs());
}

}  // namespace
