/*
 * Tests the single session create from request to answer, with a fake leg as the owner and the
 * emulator as the service. Scenario rules make the service reject creates, and the tests then read
 * retry gaps, headers and bodies from its journal. They cover the growing backoff, the 30 second
 * limit on the whole create, and which rejections are passed on at once. The last two check that a
 * session which arrives after its owner has lost interest is deleted and not delivered.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "FakeLeg.h"
#include "VornEmulator.h"
#include "WireTestSupport.h"

namespace vorntest {

namespace {

using namespace std::chrono;
using Signaling = corvane::VornSignaling;

class VornSessionCreate : public VornEmulatorTest {
 protected:
  // The default room holds a space and the default uid a slash, so the create path works only if
  // each component is percent-encoded by itself. An unescaped slash would split the uid in two.
  Signaling::SessionRequest request(const std::string& room = "room 1", const std::string& uid = "u/1") const {
    Signaling::SessionRequest r;
    r.baseUrl = base();
    r.room = room;
    r.uid = uid;
    r.token = "tok-abc";
    r.tracks = "big:recv,small:recv:off";
    r.client = "orvo-pc-macos/1.1.98.1";
    r.offer = "v=0\r\ns=offer\r\n";
    return r;
  }
  // Seconds between successive create requests the service saw.
  static std::vector<double> gaps(const Json::Value& posts) {
    std::vector<double> out;
    // Starting at 1 keeps the unsigned i - 1 from wrapping. With no request or just one, the
    // result is empty.
    for (Json::ArrayIndex i = 1; i < posts.size(); ++i) {
      out.push_back(posts[i]["time"].asDouble() - posts[i - 1]["time"].asDouble());
    }
    return out;
  }
};

TEST_F(VornSessionCreate, CreatesWithBearerTokenAndHeaders) {
  auto leg = std::make_shared<FakeLeg>(services(), legThread());
  Signaling::SessionRequest r = request();
  r.region = "eu-1";
  r.failedVia = "10.0.0.1:443";
  // The round number 3 has no effect checked on the wire; it must come back unchanged in the
  // answer, where it tells the owner which attempt the result belongs to.
  leg->sessionCreateSingle(r, 3);
  ASSERT_TRUE(leg->waitForAnswers(1, seconds(15)));
  const FakeLeg::Answer answer = leg->answers()[0];
  EXPECT_TRUE(answer.onTaskThread);
  EXPECT_EQ(answer.round, 3u);
  const Signaling::SessionResult& result = answer.result;
  ASSERT_TRUE(result.ok) << result.status << " " << result.error;
  EXPECT_EQ(result.status, 201);
  EXPECT_NE(result.answer.find("s=vorn-answer"), std::string::npos);
  // The location keeps the room in its encoded form, while the journal path checked below shows it
  // decoded.
  EXPECT_EQ(result.location, base() + "/session/room%201/" + result.sessionId);
  EXPECT_EQ(result.tracks, "big:recv,small:recv:off");
  EXPECT_EQ(result.eoLogUuid, "log-" + result.sessionId);
  EXPECT_EQ(result.timings.peerIp, "127.0.0.1");

  const Json::Value posts = vornRequests("POST");
  ASSERT_EQ(posts.size(), 1u);
  const Json::Value& post = posts[0];
  EXPECT_EQ(post["path"].asString(), "/session/room 1/u/1") << "the service sees the decoded components";
  EXPECT_EQ(post["scheme"].asString(), "https");
  EXPECT_EQ(post["query"]["tracks"].asString(), "big:recv,small:recv:off");
  EXPECT_EQ(post["query"]["client"].asString(), "orvo-pc-macos/1.1.98.1");
  EXPECT_EQ(post["query"]["connection_attempt"].asString(), "initial");
  EXPECT_EQ(post["headers"]["Authorization"].asString(), "Bearer tok-abc");
  EXPECT_EQ(post["headers"]["Content-Type"].asString(), "application/sdp");
  EXPECT_EQ(post["headers"]["X-RTC-Region"].asString(), "eu-1");
  EXPECT_EQ(post["headers"]["X-RTC-Failed-Via"].asString(), "10.0.0.1:443");
  EXPECT_EQ(post["body"].asString(), r.offer);
}

TEST_F(VornSessionCreate, TwoAdmissionRejectionsThenSuccessWithGrowingGaps) {
  Json::Value rule;
  rule["admission"]["status"] = 503;
  // Two rejections make three POSTs and so two gaps. The bounds fit waits of 1 s and then 2 s,
  // each with up to 1 s added, plus 0.3 s of slack for a slow machine.
  rule["admission"]["times"] = 2;
  scenario(rule);
  auto leg = std::make_shared<FakeLeg>(services(), legThread());
  leg->sessionCreateSingle(request(), 1);
  ASSERT_TRUE(leg->waitForAnswers(1, seconds(20)));
  EXPECT_TRUE(leg->answers()[0].result.ok);
  const std::vector<double> g = gaps(vornRequests("POST"));
  ASSERT_EQ(g.size(), 2u);
  EXPECT_GE(g[0], 1.0);
  EXPECT_LE(g[0], 2.0 + 0.3);
  EXPECT_GE(g[1], 2.0);
  EXPECT_LE(g[1], 3.0 + 0.3);
  const std::vector<int64_t> notices = leg->retryNotices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_LE(notices[0], 30000);
  // The value passed with each retry notice has to shrink, starting from no more than 30000, the
  // length of the deadline in milliseconds.
  EXPECT_LT(notices[1], notices[0]);
}

TEST_F(VornSessionCreate, SmallTierBackoffStopsGrowingAtTwoSeconds) {
  Json::Value rule;
  rule["admission"]["status"] = 429;
  // Three rejections are needed to see the cap. The third wait would be at least 4 s in the normal
  // tier, as 1, 2, 4 grows, but here it has to stay between 2 and 3.3 s.
  rule["admission"]["times"] = 3;
  scenario(rule);
  auto leg = std::make_shared<FakeLeg>(services(), legThread());
  Signaling::SessionRequest r = request();
  r.smallTier = true;
  leg->sessionCreateSingle(r, 1);
  ASSERT_TRUE(leg->waitForAnswers(1, seconds(20)));
  EXPECT_TRUE(leg->answers()[0].result.ok);
  const std::vector<double> g = gaps(vornRequests("POST"));
  ASSERT_EQ(g.size(), 3u);
  for (double gap : g) EXPECT_LE(gap, 3.0 + 0.3);
  EXPECT_GE(g[2], 2.0);
}

TEST_F(VornSessionCreate, RetryAfterSetsTheDelayOrEndsTheCreate) {
  struct Case {
    const char* retryAfter;
    size_t posts;
    double minGap;
  };
  // The 2.5 s lies above the 2 s that an ordinary first wait can reach, so the gap shows that the
  // header was obeyed. 100000 s cannot fit before the deadline, so the create ends with the 503
  // after one POST.
  for (const Case& c : {Case{"2.5", 2, 2.5}, Case{"100000", 1, 0}}) {
    emulator_->clearJournal();
    Json::Value rule;
    rule["admission"]["status"] = 503;
    // Just the first create is rejected. In the second case a retry would succeed, so a failed
    // result also shows that none was made.
    rule["admission"]["times"] = 1;
    rule["admission"]["retryAfter"] = c.retryAfter;
    scenario(rule);
    auto leg = std::make_shared<FakeLeg>(services(), legThread());
    leg->sessionCreateSingle(request(), 1);
    ASSERT_TRUE(leg->waitForAnswers(1, seconds(20))) << c.retryAfter;
    const Json::Value posts = vornRequests("POST");
    ASSERT_EQ(posts.size(), c.posts) << c.retryAfter;
    if (c.posts == 2) {
      EXPECT_TRUE(leg->answers()[0].result.ok);
      EXPECT_GE(gaps(posts)[0], c.minGap);
    } else {
      EXPECT_FALSE(leg->answers()[0].result.ok);
      EXPECT_EQ(leg->answers()[0].result.status, 503);
      EXPECT_EQ(leg->answers()[0].result.error, R"({"error":"control_queue_full"})");
    }
  }
}

TEST_F(VornSessionCreate, RejectionsThatAreNotAdmissionAreDeliveredAtOnce) {
  struct Case {
    int status;
    const char* body;
  };
  // Each row misses one condition for a retry: the right error text with status 500, a 503 whose
  // body says retryable is false, and a 403 with plain text. The body has to reach the leg
  // unchanged as the error.
  for (const Case& c : {Case{500, R"({"error":"control_queue_full"})"},
                        Case{503, R"({"error":"control_queue_full","retryable":false})"}, Case{403, "banned"}}) {
    emulator_->clearJournal();
    Json::Value rule;
    rule["admission"]["status"] = c.status;
    rule["admission"]["body"] = c.body;
    rule["admission"]["times"] = 1;
    scenario(rule);
    auto leg = std::make_shared<FakeLeg>(services(), legThread());
    leg->sessionCreateSingle(request(), 1);
    ASSERT_TRUE(leg->waitForAnswers(1, seconds(15)));
    const Signaling::SessionResult result = leg->answers()[0].result;
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.error, c.body);
    EXPECT_EQ(vornRequests("POST").size(), 1u);
  }
}

TEST_F(VornSessionCreate, AlwaysRejectedEndsBeforeTheDeadline) {
  Json::Value rule;
  // No number of times is given, so the rejections go on until the create gives up by itself.
  rule["admission"]["status"] = 503;
  scenario(rule);
  auto leg = std::make_shared<FakeLeg>(services(), legThread());
  const auto start = steady_clock::now();
  leg->sessionCreateSingle(request(), 1);
  ASSERT_TRUE(leg->waitForAnswers(1, seconds(40)));
  const double took = duration<double>(leg->answers()[0].at - start).count();
  EXPECT_LE(took, 30.5);
  EXPECT_GE(took, 15.0) << "1+2+4+4+4 s of backoff at least";
  EXPECT_FALSE(leg->answers()[0].result.ok);
  EXPECT_EQ(leg->answers()[0].result.status, 503);
  // Five waits of at least 1, 2, 4, 4 and 4 s add up to 15 s and separate six requests, which
  // gives both lower bounds. The waiting time of 40 s above leaves room for the full 30 s
  // deadline.
  EXPECT_GE(vornRequests("POST").size(), 6u);
  EXPECT_EQ(leg->answers().size(), 1u);
}

TEST_F(VornSessionCreate, PastTheDeadlineNothingIsSent) {
  Signaling::Services s = services();
  auto calls = std::make_shared<int>(0);
  // The first clock reading is 0 and each later one 30000, so the deadline has been reached by the
  // time the create looks again. The result is a local failure with status 0, and no POST leaves.
  s.steadyMs = [calls] { return (*calls)++ == 0 ? 0 : 30000; };
  auto leg = std::make_shared<FakeLeg>(s, legThread());
  leg->sessionCreateSingle(request(), 1);
  ASSERT_TRUE(leg->waitForAnswers(1, seconds(10)));
  const Signaling::SessionResult result = leg->answers()[0].result;
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.error, "initial signaling deadline");
  EXPECT_EQ(vornRequests("POST").size(), 0u);
}

TEST_F(VornSessionCreate, AnUnwantedSessionIsClosedAndNotDelivered) {
  Json::Value delay;
  delay["service"] = "vorn";
  delay["delayMs"] = 300;
  // Delays just the create. The DELETE that follows is answered without the extra wait.
  delay["times"] = 1;
  emulator_->addFault(delay);
  auto leg = std::make_shared<FakeLeg>(services(), legThread());
  auto report = std::make_shared<Signaling::PendingCloseReport>();
  report->save(R"({"__rtc_connect_stats":{"round":1},"other":2})");
  Signaling::SessionRequest r = request();
  r.closeReport = report;
  leg->sessionCreateSingle(r, 1);
  // The round moves on while the create is under way.
  emulator_->waitForJournal("kind=http&service=vorn", [](const Json::Value& e) { return e.size() >= 1; });
  // This has to come after the create shows up in the journal and before its delayed reply. Set
  // earlier, the create might not be sent at all; set later, the session could already be
  // delivered.
  leg->setWanted(false);
  const Json::Value deletes = emulator_->waitForJournal(
      "kind=http&service=vorn", [](const Json::Value& e) { return e.size() >= 2; });
  ASSERT_GE(deletes.size(), 2u);
  // The journal is in order of arrival, so entry 0 is the create and entry 1 the close.
  const Json::Value& close = deletes[1];
  EXPECT_EQ(close["method"].asString(), "DELETE");
  EXPECT_EQ(close["headers"]["Authorization"].asString(), "Bearer tok-abc");
  EXPECT_EQ(close["headers"]["Content-Type"].asString(), "application/json");
  const Json::Value body = wiretest::parse(close["body"].asString());
  EXPECT_EQ(body["other"].asInt(), 2);
  // The saved report is extended, not replaced: other and round survive, and the peer address and
  // log id learned from the create are added inside __rtc_connect_stats.
  EXPECT_EQ(body["__rtc_connect_stats"]["round"].asInt(), 1);
  EXPECT_EQ(body["__rtc_connect_stats"]["signaling_peer_ip"].asString(), "127.0.0.1");
  EXPECT_TRUE(body["__rtc_connect_stats"]["eo_log_uuid"].asString().rfind("log-s", 0) == 0);
  const std::string path = close["path"].asString();
  const std::string closedId = path.substr(path.rfind('/') + 1);
  // Polled, because the journal can show the DELETE before the service has dropped the session.
  EXPECT_TRUE(waitUntil([&] { return !emulator_->control("GET", "/vorn/sessions").isMember(closedId); }))
      << "the session is gone";
  EXPECT_TRUE(leg->answers().empty());
}

TEST_F(VornSessionCreate, AGoneOwnerGetsNothing) {
  auto leg = std::make_shared<FakeLeg>(services(), legThread());
  Json::Value delay;
  delay["service"] = "vorn";
  delay["delayMs"] = 300;
  delay["times"] = 1;
  emulator_->addFault(delay);
  leg->sessionCreateSingle(request(), 1);
  emulator_->waitForJournal("kind=http&service=vorn", [](const Json::Value& e) { return e.size() >= 1; });
  // Here the owner's lifecycle ends, where the test above only marks the round unwanted. The
  // session made meanwhile must still be deleted, although there is no longer an owner to tell.
  leg->endLifecycle();
  emulator_->waitForJournal("kind=http&service=vorn", [](const Json::Value& e) { return e.size() >= 2; });
  EXPECT_EQ(vornRequests("DELETE").size(), 1u);
  EXPECT_TRUE(leg->answers().empty());
}

}  // namespace
}  // namespace vorntest
