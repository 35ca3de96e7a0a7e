// The mixed router against the emulator's SDK host, with scripted routes in
// place of the back-ends: one token request, each pad to its route, the
// per-pad state handed over once a route can take it, stop and teardown.
#include "batch/router/BatchControlSessionMixedImpl.h"
#include "support/Emulator.h"
#include "support/LogCapture.h"
#include "support/ManualTime.h"
#include "support/ParseJson.h"
#include "support/RecordingBatchObserver.h"
#include "support/ScriptedRoute.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <thread>

namespace corvane {
namespace {

using test::LogCapture;
using test::RecordingBatchObserver;
using test::ScriptedRoute;
using Route = BatchControlSessionMixedImpl::Route;

// Runs the router with four scripted routes while its token request goes over HTTP to a shared
// emulator. A test starts pads, the emulator answers by stream type or with a prepared reply, and
// the router hands the groups to the routes. The evidence lies in three places: the routes' call
// lists, the observer's results and the emulator's request journal. Router work is posted, so
// settle() has to precede a check that something did not happen. Velk list syncs are tested on
// real time and on a clock moved by hand.
constexpr const char* kPath = "/rtc/open/room/sdk/share/batchApplyToken";

std::string logText(const LogCapture& log) {
  std::string text;
  for (const auto& line : log.lines()) text += line + "\n";
  return text;
}

// Any non-null pointer serves as a sink: the scripted routes only record it.
VideoRenderSink* sinkNo(uintptr_t n) { return reinterpret_cast<VideoRenderSink*>(0x1000 + n * 16); }

// Each test gets a fresh router with filter 0, but the emulator and its devices are shared by the
// suite.
class BatchMixedTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    emulator_ = new test::Emulator({"B1", "B2", "P1", "P2", "V1", "V2", "N1", "X1"});
    // Type 1 leads to ByteRTC, 3 to Velk and 4 to Vorn, while 9 belongs to no route and makes X1
    // the ignored pad. P1 and P2 are left as the emulator creates them and end up on the
    // peer-to-peer route.
    const std::pair<const char*, int> types[] = {{"B1", 1}, {"B2", 1}, {"V1", 3}, {"V2", 3}, {"N1", 4}, {"X1", 9}};
    for (const auto& [pad, type] : types) {
      Json::Value patch(Json::objectValue);
      patch["streamType"] = type;
      emulator_->control("PATCH", std::string("/state/devices/") + pad, patch);
    }
  }
  static void TearDownTestSuite() {
    delete emulator_;
    emulator_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(emulator_->ok());
    // A prepared reply or delay that an earlier test did not use up would otherwise hit the first
    // request of this one.
    emulator_->control("DELETE", "/faults");
    emulator_->control("DELETE", "/journal");
    makeRouter(0);
  }
  void TearDown() override {
    // The router may be gone already, as in the test that destroys it in the middle of a request.
    if (router_) router_->setBatchControlObserver(nullptr);
    router_.reset();
  }
  // time: null for the SDK's clocks and timer.
  void makeRouter(int filter, std::string host = std::string(), int velkSyncDelayMs = 300,
                  int velkFirstSyncDelayMs = 600, ClientTime* time = nullptr) {
    // The old router goes before its replacement is built, and the route pointers of the fixture
    // become invalid with it. Results already recorded stay in the observer, so tests that call
    // this again count from a saved size.
    if (router_) router_->setBatchControlObserver(nullptr);
    router_.reset();
    if (host.empty()) host = emulator_->addresses()["sdkHttp"].asString();
    BatchControlSessionMixedImpl::Routes routes;
    // The router takes ownership of the route. The raw pointer, read before the move, lets the
    // test script and inspect it for as long as that router lives.
    auto route = [](std::unique_ptr<BatchRoute>& slot, ScriptedRoute*& raw, const char* name) {
      auto made = std::make_unique<ScriptedRoute>(name);
      raw = made.get();
      slot = std::move(made);
    };
    route(routes.bytertc, byte_, "byte");
    route(routes.vorn, vorn_, "vorn");
    route(routes.p2p, p2p_, "p2p");
    route(routes.velk, velk_, "velk");
    BatchControlSessionMixedImpl::Deps deps;
    // The host is captured by value because the router calls this after makeRouter() has returned.
    deps.sdkHost = [host] { return host; };
    // The defaults of 300 and 600 ms keep the real-time tests short; the tests of the sync delays
    // themselves pass 1200 and 2500.
    deps.velkSyncDelayMs = velkSyncDelayMs;
    deps.velkFirstSyncDelayMs = velkFirstSyncDelayMs;
    deps.time = time;
    router_ = std::make_unique<BatchControlSessionMixedImpl>(std::move(routes), filter, deps);
    router_->setBatchControlObserver(&observer_);
  }
  static BatchPhoneConfig config(std::vector<std::string> pads, uint64_t requestId = 77) {
    BatchPhoneConfig c;
    // This number does not come back in results: the router counts its own requests from 1.
    c.requestId = requestId;
    c.token = test::Emulator::kAccountToken;
    c.userId = "20001";
    c.uuid = "machine-1";
    c.expireTime = 86400;
    c.podIdList = std::move(pads);
    // Resolution, fps and bitrate are the levels the router compares: a start with the same pads
    // and levels sends nothing, while a new resolution sends a request. A new uuid or expireTime
    // alone does not.
    c.resolution = 9;
    c.fps = 5;
    c.bitrate = 13;
    return c;
  }
  static Json::Value requests() {
    Json::Value entries = emulator_->control("GET", std::string("/journal?kind=http&path=") + kPath);
    // The journal answers with a bare list or with an object holding "entries"; both are reduced
    // to the list.
    return entries.isObject() && entries.isMember("entries") ? entries["entries"] : entries;
  }
  static std::vector<std::string> requestedPads(const Json::Value& request) {
    std::vector<std::string> pads;
    const Json::Value body = test::parseJson(request["body"].asString());
    // The order of the request is kept, because tests also compare the order of the pads.
    for (const auto& pad : body["pads"]) pads.push_back(pad["padCode"].asString());
    return pads;
  }
  static void fault(Json::Value spec) {
    // Service and path limit the fault to the token request, so the emulator's other answers are
    // unaffected.
    spec["service"] = "sdk";
    spec["path"] = kPath;
    emulator_->control("POST", "/faults", spec);
  }
  static void delayReplies(int ms, int times = 1) {
    Json::Value delay(Json::objectValue);
    delay["delayMs"] = ms;
    delay["times"] = times;
    fault(delay);
  }
  static void replyWith(const std::string& data, int times = 1) {
    Json::Value spec(Json::objectValue);
    spec["action"] = "body";
    spec["times"] = times;
    // The data is pasted in as raw text and not built as JSON, which lets a test send a malformed
    // reply inside a successful envelope.
    spec["body"] = R"({"code":200,"msg":"success","data":)" + data + "}";
    fault(spec);
  }
  // Waits until every posted task before this call has run.
  void settle() { router_->contains("none"); }
  // Counts the requests journaled since the last clearing and gives up after 20 seconds. Tests
  // with delayed replies rely on a request being journaled before its reply is sent, which gives
  // them a moment in the middle of a request.
  bool waitRequests(size_t count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (requests().size() < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  const RecordingBatchObserver::Result* resultWith(const std::string& message) {
    // The returned pointer leads into this copy, so the next call of resultWith() invalidates it.
    // The first result with the message wins, including one left from an earlier router of the
    // same test.
    results_ = observer_.results();
    for (const auto& result : results_)
      if (result.message == message) return &result;
    return nullptr;
  }

  static test::Emulator* emulator_;
  RecordingBatchObserver observer_;
  std::vector<RecordingBatchObserver::Result> results_;
  // Not owned: the pointers are set by makeRouter() and are valid only while that router exists.
  ScriptedRoute* byte_ = nullptr;
  ScriptedRoute* vorn_ = nullptr;
  ScriptedRoute* p2p_ = nullptr;
  ScriptedRoute* velk_ = nullptr;
  fakes::ManualTime time_;  // outlives the router, which may hold it
  std::unique_ptr<BatchControlSessionMixedImpl> router_;
};

test::Emulator* BatchMixedTest::emulator_ = nullptr;

TEST_F(BatchMixedTest, OneRequestSendsEachStreamTypeToItsRoute) {
  LogCapture log;
  router_->start(config({"X1", "P1", "B1", "V1", "N1", "B2", "V2", "P2"}));
  // Three results come from one start: the router's own for the token, one from the peer-to-peer
  // route and one from Vorn.
  ASSERT_TRUE(observer_.waitResults(3)) << logText(log);

  const Json::Value sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"].asString(), "POST");
  EXPECT_EQ(sent[0]["headers"]["token"].asString(), test::Emulator::kAccountToken);
  // The account token is sent under two header names, and both have to carry it.
  EXPECT_EQ(sent[0]["headers"]["Authorization"].asString(), test::Emulator::kAccountToken);
  EXPECT_EQ(requestedPads(sent[0]), (std::vector<std::string>{"X1", "P1", "B1", "V1", "N1", "B2", "V2", "P2"}));
  EXPECT_EQ(test::parseJson(sent[0]["body"].asString())["streamVersion"].asString(), "1.0.19");

  // Pads of one stream type go to their route in a single call, in request order, even though B1
  // and B2 were apart in the request.
  EXPECT_TRUE(byte_->called("startWithToken B1,B2 room=batch-room-20001 app=emu-app")) << byte_->text();
  EXPECT_TRUE(velk_->called("startWithToken V1,V2 room= app=")) << velk_->text();
  EXPECT_TRUE(p2p_->called("start P1,P2")) << p2p_->text();
  EXPECT_TRUE(vorn_->called("start N1")) << vorn_->text();

  const auto* ready = resultWith("batch token ready");
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(ready->requestId, 1u) << "the router's request number";
  EXPECT_EQ(ready->code, 0);
  EXPECT_EQ(ready->pads, (std::vector<std::string>{"V1", "V2", "B1", "B2", "X1"})) << "Velk, ByteRTC, then ignored";
  const auto* p2p = resultWith("p2p answer");
  ASSERT_NE(p2p, nullptr);
  EXPECT_EQ(p2p->pads, (std::vector<std::string>{"P1", "P2"}));
  const auto* vorn = resultWith("vorn answer");
  ASSERT_NE(vorn, nullptr);
  EXPECT_EQ(vorn->pads, std::vector<std::string>{"N1"});
  EXPECT_EQ(resultWith("byte answer"), nullptr) << "ByteRTC and Velk results are the router's own";
  EXPECT_EQ(resultWith("velk answer"), nullptr);
  EXPECT_TRUE(log.contains("[MixedBatch] RTC routes, requestId=1, total=8, byte=2, velk=2, ignored=1, failed=0"))
      << logText(log);
  EXPECT_TRUE(log.contains("[MixedBatch] ignored unsupported RTC pods=1"));
  EXPECT_FALSE(log.contains(test::Emulator::kAccountToken)) << "the token is never logged";

  // Q9 was not started, so it counts as both missing and unresolved. Naming it twice lists it
  // twice: the lookup does not remove duplicates.
  const auto groups = router_->resolveRtcPodGroups({"B1", "V1", "N1", "P2", "X1", "Q9", "Q9"});
  EXPECT_EQ(groups.bytePods, std::vector<std::string>{"B1"});
  EXPECT_EQ(groups.velkPods, std::vector<std::string>{"V1"});
  EXPECT_EQ(groups.vornPods, std::vector<std::string>{"N1"});
  EXPECT_EQ(groups.p2pPods, std::vector<std::string>{"P2"});
  EXPECT_EQ(groups.ignoredPods, std::vector<std::string>{"X1"});
  EXPECT_EQ(groups.missingPods, (std::vector<std::string>{"Q9", "Q9"}));
  EXPECT_EQ(groups.unresolvedPods, (std::vector<std::string>{"Q9", "Q9"}));
  EXPECT_TRUE(router_->contains("X1")) << "an ignored pad counts as served";
  EXPECT_TRUE(router_->contains("P1"));
  EXPECT_FALSE(router_->contains("Q9"));
  EXPECT_EQ(router_->lastFrameMs("B1"), 0) << "ByteRTC keeps no frame time";
  EXPECT_EQ(router_->lastFrameMs("P1"), 7);
  EXPECT_EQ(router_->decodedFrameCount("V1"), 3u);
  EXPECT_EQ(router_->buildingLegs(), 5) << "from the Vorn route";

  // The same pads and levels again: nothing is sent.
  router_->start(config({"P1", "B1"}));
  // Both pads are served with unchanged levels; only the two fields that must not cause a request
  // differ.
  auto changedOnlyIds = config({"P1", "V1"});
  changedOnlyIds.uuid = "machine-2";
  changedOnlyIds.expireTime = 5;
  router_->start(changedOnlyIds);
  // The starts are posted, so the request count means something only after they have run.
  settle();
  EXPECT_EQ(requests().size(), 1u);
}

TEST_F(BatchMixedTest, SinksAndVisibilityWaitForTheRouteThatServesThePad) {
  // The route records its starts but keeps the answers back until answerHeld(), which opens the
  // window between dispatch and answer.
  p2p_->holdStarts = true;
  router_->setVideoSink("P1", sinkNo(1));
  // Setting the same sink again must not produce a second demand, as the exact call list below
  // shows.
  router_->setVideoSink("P1", sinkNo(1));
  router_->setOverlaySink("P1", sinkNo(2));
  router_->subscribe("P1");
  router_->setVideoSink("B1", sinkNo(3));
  router_->subscribe("B1");
  settle();
  // Both demands go to Vorn before a route is known, and neither pad ends up there. The sinks and
  // subscriptions themselves are still held by the router.
  EXPECT_EQ(vorn_->calls(), (std::vector<std::string>{"demand P1 on", "demand B1 on"}))
      << "a preview demand whatever the route, once a sink";
  EXPECT_TRUE(p2p_->calls().empty());

  router_->start(config({"P1", "B1", "P2"}));
  ASSERT_TRUE(p2p_->waitFor("start P1,P2"));
  // A ByteRTC pad gets its stored sink and subscription right after startWithToken, without an
  // answer to wait for.
  ASSERT_TRUE(byte_->waitFor("subscribe B1")) << byte_->text();
  EXPECT_TRUE(byte_->called("sink B1 set"));
  settle();
  EXPECT_FALSE(p2p_->called("sink P1 set")) << "a peer-to-peer pad whose start is awaited gets nothing yet";
  // A subscription made while the start is awaited is stored like the earlier ones and handed over
  // with them.
  router_->subscribe("P2");
  settle();
  EXPECT_FALSE(p2p_->called("subscribe P2"));

  // The answer releases the stored state of both pads: P1 with its sink, overlay and subscription,
  // P2 with only its subscription and a null sink.
  p2p_->answerHeld(0);
  ASSERT_TRUE(p2p_->waitFor("subscribe P2"));
  EXPECT_TRUE(p2p_->called("sink P1 set"));
  EXPECT_TRUE(p2p_->called("overlay P1 set"));
  EXPECT_TRUE(p2p_->called("subscribe P1"));
  EXPECT_TRUE(p2p_->called("sink P2 null")) << "the pad without a sink gets an empty one";

  // A null sink reaches the route before the call returns; a second null does nothing.
  vorn_->clearCalls();
  router_->setVideoSink("P1", nullptr);
  EXPECT_TRUE(p2p_->called("sink P1 null"));
  EXPECT_EQ(vorn_->calls(), std::vector<std::string>{"demand P1 off"});
  router_->setVideoSink("P1", nullptr);
  settle();
  // Still the single "demand P1 off" from the first null, so the repeated one was dropped.
  EXPECT_EQ(vorn_->calls().size(), 1u);
  router_->setOverlaySink("P1", nullptr);
  EXPECT_TRUE(p2p_->called("overlay P1 null"));

  // Peer-to-peer pads leaving the visible list are not unsubscribed there; ByteRTC pads are.
  p2p_->clearCalls();
  byte_->clearCalls();
  // The empty string and the second P2 are dropped. B1 was visible and is missing from the list,
  // so it is unsubscribed; P1 is missing as well but gets no call.
  router_->subscribe(std::vector<std::string>{"P2", "", "P2"});
  settle();
  EXPECT_EQ(byte_->calls(), std::vector<std::string>{"unsubscribe B1"});
  EXPECT_EQ(p2p_->calls(), std::vector<std::string>{"subscribe P2"});
  router_->unsubscribe("P1");
  settle();
  EXPECT_TRUE(p2p_->called("unsubscribe P1")) << "whether or not it was visible";
  byte_->clearCalls();
  EXPECT_TRUE(router_->refresh({"B1", "P1"})) << "a ByteRTC pad is subscribed anew";
  EXPECT_EQ(byte_->calls(), (std::vector<std::string>{"unsubscribe B1", "subscribe B1"}));
}

TEST_F(BatchMixedTest, AStartDuringTheRequestDiscardsItsReplyAndAsksOnceMore) {
  LogCapture log;
  // Only the first reply is delayed, so the repeated request is answered without the extra wait.
  delayReplies(1200);
  router_->start(config({"P1"}));
  // The next start must arrive while the request is open, so the test waits until the emulator has
  // seen it.
  ASSERT_TRUE(waitRequests(1));
  router_->start(config({"P1", "P2"}));
  // Repeats the start before it unchanged. The two together may cause only one further request.
  router_->start(config({"P1", "P2"}));
  ASSERT_TRUE(observer_.waitResults(1));
  ASSERT_TRUE(waitRequests(2));
  EXPECT_TRUE(log.contains("[MixedBatch] discard stale token response, requestId=1")) << logText(log);
  const auto sent = requests();
  ASSERT_EQ(sent.size(), 2u) << "exactly one new request";
  EXPECT_EQ(requestedPads(sent[1]), (std::vector<std::string>{"P1", "P2"}));
  EXPECT_TRUE(p2p_->waitFor("start P1,P2"));
  // called() matches the whole line, so the recorded "start P1,P2" does not count as "start P1".
  EXPECT_FALSE(p2p_->called("start P1")) << "the stale reply started nothing";
  const auto results = observer_.results();
  // The discarded first request must leave no result behind, so each number seen is that of the
  // second one.
  for (const auto& result : results) EXPECT_EQ(result.requestId, 2u);
}

TEST_F(BatchMixedTest, StopsDuringTheRequest) {
  // A stopped pad: the reply is discarded, the others are asked for again.
  delayReplies(1000);
  router_->start(config({"P1", "P2", "N1"}));
  ASSERT_TRUE(waitRequests(1));
  // P2 was part of the open request. Its reply is no longer usable as a whole, so the router asks
  // again for P1 and N1.
  router_->stop("P2");
  ASSERT_TRUE(waitRequests(2));
  EXPECT_EQ(requestedPads(requests()[1]), (std::vector<std::string>{"P1", "N1"}));
  ASSERT_TRUE(p2p_->waitFor("start P1"));
  EXPECT_FALSE(p2p_->called("start P1,P2"));

  // stopAll during a request: no result for it ever; a start then asks for its pads only.
  emulator_->control("DELETE", "/journal");
  delayReplies(800);
  router_->start(config({"B1", "P2"}));
  ASSERT_TRUE(waitRequests(1));
  // Results of the first half are already in the observer, so silence is measured against this
  // count.
  const size_t before = observer_.results().size();
  router_->stopAll();
  // The served counts are read without settle(), so stopAll() has to have emptied the routes by
  // the time it returns.
  EXPECT_EQ(p2p_->servedCount(), 0u);
  EXPECT_EQ(vorn_->servedCount(), 0u);
  EXPECT_EQ(byte_->servedCount(), 0u);
  EXPECT_EQ(router_->resolveRtcPodGroups({"P1"}).missingPods, std::vector<std::string>{"P1"});
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // past the cancelled reply's delay
  EXPECT_EQ(observer_.results().size(), before) << "the cancelled request reports nothing";
  router_->start(config({"V1"}));
  // The count includes the cancelled request, so the one for V1 is the second. It names V1 alone:
  // B1 and P2 were forgotten by stopAll().
  ASSERT_TRUE(waitRequests(2));
  EXPECT_EQ(requestedPads(requests()[1]), std::vector<std::string>{"V1"});
}

TEST_F(BatchMixedTest, FailedStartsAndRefusedGroupsReportTheirCodes) {
  // A failed peer-to-peer start: stopped there, Pending, asked for again by the next start naming it.
  p2p_->startCode = -1;
  router_->start(config({"P1"}));
  ASSERT_TRUE(observer_.waitResults(1));
  EXPECT_EQ(observer_.results()[0].code, -1);
  EXPECT_EQ(observer_.results()[0].message, "p2p answer");
  // The result can arrive before the router has stopped the failed pad, so its posted work has to
  // finish first.
  settle();
  EXPECT_TRUE(p2p_->called("stop P1"));
  EXPECT_EQ(router_->resolveRtcPodGroups({"P1"}).pendingPods, std::vector<std::string>{"P1"});
  // Same pad and levels as before, yet a request is sent, because a pending pad is not a served
  // one. The route still fails its starts, which gives the second result.
  router_->start(config({"P1"}));
  ASSERT_TRUE(waitRequests(2));
  ASSERT_TRUE(observer_.waitResults(2));

  // Two Velk groups and a ByteRTC group without its room: refused with 10000, the others go on.
  makeRouter(0);
  // The observer still holds the results of the previous router, so the waits below count from
  // here.
  size_t marked = observer_.results().size();
  emulator_->control("DELETE", "/journal");
  // V1 is in the first Velk group and is taken, V2 is in the second and is refused. B1 lacks a
  // room code and is refused too, and the stream type of X1 has no route.
  replyWith(R"([{"padCodes":["V1"],"token":{"streamType":3,"roomToken":"a","accessInfo":"b"}},
               {"padCodes":["V2"],"token":{"streamType":3,"roomToken":"c","accessInfo":"d"}},
               {"padCodes":["B1"],"token":{"streamType":1,"roomToken":"t","appId":"app"}},
               {"padCodes":["X1"],"token":{"streamType":0}}])");
  router_->start(config({"V1", "V2", "B1", "X1"}));
  ASSERT_TRUE(observer_.waitResults(marked + 2));
  const auto* refused = resultWith("RTC backend is unavailable or response has multiple VELK groups");
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->code, 10000);
  EXPECT_EQ(refused->pads, (std::vector<std::string>{"V2", "B1"}));
  const auto* ready = resultWith("batch token ready");
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(ready->pads, std::vector<std::string>{"V1"}) << "ignored pads are not reported beside a failure";

  // A reply that misses a pad: -1 for every requested pad, no route changes.
  makeRouter(0);
  marked = observer_.results().size();
  replyWith(R"([{"padCodes":["P1"],"token":{"streamType":2}}])");
  router_->start(config({"P1", "P2"}));
  ASSERT_TRUE(observer_.waitResults(marked + 1));
  const auto* grouping = resultWith("invalid pad grouping in batchApplyToken response");
  ASSERT_NE(grouping, nullptr);
  EXPECT_EQ(grouping->code, -1);
  EXPECT_EQ(grouping->pads, (std::vector<std::string>{"P1", "P2"}));
  // P1 was in the reply but is pending as well: a reply that does not cover the request is
  // rejected as a whole.
  EXPECT_EQ(router_->resolveRtcPodGroups({"P1", "P2"}).pendingPods, (std::vector<std::string>{"P1", "P2"}));
  EXPECT_TRUE(p2p_->calls().empty());

  // A reply nested deeper than the reader takes is an invalid reply, not a lost one.
  makeRouter(0);
  marked = observer_.results().size();
  // The default nesting limit of JsonCpp is 1000, and its reader throws past the limit where
  // ordinary syntax errors make it return false. Both must end as the same kind of result.
  replyWith(std::string(1001, '['));
  router_->start(config({"P1", "P2"}));
  ASSERT_TRUE(observer_.waitResults(marked + 1));
  const auto* deep = resultWith("invalid batchApplyToken response");
  ASSERT_NE(deep, nullptr) << "the last result reads: " << observer_.results().back().message;
  EXPECT_EQ(deep->code, -1);
  EXPECT_EQ(deep->pads, (std::vector<std::string>{"P1", "P2"}));
  EXPECT_TRUE(p2p_->calls().empty());

  // The service's own code, and a request that cannot start.
  makeRouter(0);
  Json::Value code(Json::objectValue);
  code["action"] = "code";
  // The service's success code is 200, but 0 means success to the observer. A service code of 0 is
  // therefore reported as -1, with the service's message kept.
  code["code"] = 0;
  code["msg"] = "odd";
  code["times"] = 1;
  fault(code);
  marked = observer_.results().size();
  router_->start(config({"P1"}));
  ASSERT_TRUE(observer_.waitResults(marked + 1));
  EXPECT_EQ(observer_.results().back().code, -1);
  EXPECT_EQ(observer_.results().back().message, "odd");
  // No emulator answers at this address, so the request fails in transfer and there is no service
  // code to pass on.
  makeRouter(0, "http://127.0.0.1:1");
  marked = observer_.results().size();
  router_->start(config({"P1"}));
  ASSERT_TRUE(observer_.waitResults(marked + 1));
  EXPECT_NE(observer_.results().back().code, 0) << "a failed transfer is never a success";
}

TEST_F(BatchMixedTest, AnotherByteRoomIsRefusedUntilEverythingStops) {
  const std::string room1 = R"([{"padCodes":["B1"],"token":{"streamType":1,"roomToken":"t","roomCode":"r1","appId":"a"}}])";
  replyWith(room1);
  router_->start(config({"B1"}));
  ASSERT_TRUE(byte_->waitFor("startWithToken B1 room=r1 app=a"));
  ASSERT_TRUE(observer_.waitResults(1));

  // B1 now in another room: refused, and stopped where it was served.
  replyWith(R"([{"padCodes":["B1"],"token":{"streamType":1,"roomToken":"t","roomCode":"r2","appId":"a"}},
               {"padCodes":["B2"],"token":{"streamType":1,"roomToken":"t","roomCode":"r2","appId":"a"}},
               {"padCodes":["P1"],"token":{"streamType":2}}])");
  router_->start(config({"B1", "B2", "P1"}));
  // The first is the result from room r1, followed by the refusal of B1 and B2 and the
  // peer-to-peer answer for P1.
  ASSERT_TRUE(observer_.waitResults(3));
  const auto* refused = resultWith("batchApplyToken returned multiple ByteRTC roomCodes");
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->code, 10000);
  EXPECT_EQ(refused->pads, (std::vector<std::string>{"B1", "B2"}));
  settle();
  EXPECT_TRUE(byte_->called("stop B1")) << "a refused pad is not left streaming in the old room";
  EXPECT_FALSE(byte_->called("startWithToken B1,B2 room=r2 app=a"));
  EXPECT_TRUE(p2p_->waitFor("start P1")) << "the other pads proceed";

  // Forgets room r1. Stopping B1 alone would not show this, since the refusal above already
  // stopped it.
  router_->stopAll();
  replyWith(R"([{"padCodes":["B2"],"token":{"streamType":1,"roomToken":"t","roomCode":"r2","appId":"a"}}])");
  router_->start(config({"B2"}));
  EXPECT_TRUE(byte_->waitFor("startWithToken B2 room=r2 app=a")) << "after stopAll any room";
}

TEST_F(BatchMixedTest, APadMovingRouteLeavesTheOldOneFirst) {
  replyWith(R"([{"padCodes":["N1"],"token":{"streamType":4}}])");
  router_->start(config({"N1"}));
  ASSERT_TRUE(observer_.waitResults(1));
  // N1 moves from stream type 4 to 3. The new pad P1 is what makes the router ask again, since a
  // start naming N1 alone with the same levels would send nothing.
  replyWith(R"([{"padCodes":["N1","P1"],"token":{"streamType":3,"roomToken":"a","accessInfo":"b"}}])");
  router_->start(config({"N1", "P1"}));
  ASSERT_TRUE(velk_->waitFor("startWithToken N1,P1 room= app="));
  EXPECT_TRUE(vorn_->called("stop N1"));
  EXPECT_EQ(router_->resolveRtcPodGroups({"N1"}).velkPods, std::vector<std::string>{"N1"});
}

TEST_F(BatchMixedTest, VelkPoolGetsTheVisibleListOnceABurstEnds) {
  router_->subscribe("V1");
  router_->start(config({"V1", "V2", "P1"}));
  ASSERT_TRUE(velk_->waitFor("subscribeList V1", std::chrono::seconds(10))) << "forced after the dispatch";
  velk_->clearCalls();
  // Even rounds leave V2 visible and odd rounds V1. The rounds are 20 ms apart, far less than the
  // 300 ms delay, so each change pushes the sync back before it is due. After round nine only V1
  // is visible.
  for (int i = 0; i < 10; ++i) {
    router_->subscribe(i % 2 ? "V1" : "V2");
    router_->unsubscribe(i % 2 ? "V2" : "V1");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // V1 is visible already, so only the subscribe of V2 changes the list, which becomes V1,V2.
  router_->subscribe("V1");
  router_->subscribe("V2");
  const auto burstEnd = std::chrono::steady_clock::now();
  ASSERT_TRUE(velk_->waitFor("subscribeList V1,V2", std::chrono::seconds(5))) << velk_->text();
  const auto waited = std::chrono::steady_clock::now() - burstEnd;
  // The clock was read just after the last change, so the measured wait can come out a little
  // under 300 ms. The 250 allow for that.
  EXPECT_GE(waited, std::chrono::milliseconds(250)) << "the delay counts from the last change";
  // Twice the sync delay, long enough for a second pool call to show up if one had been scheduled.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(velk_->calls(), std::vector<std::string>{"subscribeList V1,V2"}) << "one pool call for the burst";

  // A stop of a visible Velk pad: the pool gets the list without it.
  router_->stop("V1");
  ASSERT_TRUE(velk_->waitFor("subscribeList V2", std::chrono::seconds(5))) << velk_->text();
  EXPECT_TRUE(velk_->called("stop V1"));
}

TEST_F(BatchMixedTest, TenVisibilityChangesWithinASecondGiveOnePoolCall1200MsAfterTheLast) {
  makeRouter(0, std::string(), 1200, 2500);
  router_->subscribe("V1");
  router_->start(config({"V1", "V2", "P1"}));
  ASSERT_TRUE(velk_->waitFor("subscribeList V1", std::chrono::seconds(15))) << velk_->text();
  velk_->clearCalls();
  std::chrono::steady_clock::time_point last;
  // Nine pauses of 90 ms make about 810 ms, so the ten calls stay within a second. The first
  // unsubscribe finds V2 not visible and changes nothing; the last call, at i = 9, subscribes it.
  for (int i = 0; i < 10; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(90));  // the burst's pace
    // Read before the call, so the measured time includes it and the full 1200 ms can be demanded
    // without slack.
    last = std::chrono::steady_clock::now();
    if (i % 2)
      router_->subscribe("V2");  // the last one too: every call from the second on is a change
    else
      router_->unsubscribe("V2");
  }
  ASSERT_TRUE(velk_->waitFor("subscribeList V1,V2", std::chrono::seconds(10))) << velk_->text();
  EXPECT_GE(std::chrono::steady_clock::now() - last, std::chrono::milliseconds(1200));
  // A later change is the next call: nothing came in between.
  router_->stop("V1");
  ASSERT_TRUE(velk_->waitFor("subscribeList V2", std::chrono::seconds(10))) << velk_->text();
  // The list was cleared before the burst, so an early or doubled sync would appear here as an
  // extra entry.
  EXPECT_EQ(velk_->calls(), (std::vector<std::string>{"subscribeList V1,V2", "stop V1", "subscribeList V2"}))
      << velk_->text();
}

// The Velk sync on a clock that moves only when told: the pool gets the visible
// Velk list 2.5 s after the first schedule since everything stopped, 1.2 s
// after the last change of a burst otherwise, once per burst, never a list it
// already has in that order unless a dispatch forces it; stopAll drops a
// waiting sync.
TEST_F(BatchMixedTest, VelkSyncRuleOnTheFakeClock) {
  makeRouter(0, std::string(), 1200, 2500, &time_);
  // The pool's lists since the last look.
  auto poolLists = [&] {
    std::vector<std::string> lists;
    // Starts, stops and other calls are filtered out, and the clearing afterwards makes each look
    // cover a single step.
    for (const auto& call : velk_->calls())
      if (call.rfind("subscribeList", 0) == 0) lists.push_back(call);
    velk_->clearCalls();
    return lists;
  };
  // A start whose reply has been dispatched, the sync it schedules included.
  auto startAndDispatch = [&](BatchPhoneConfig start, const std::string& velkStart) {
    router_->start(start);
    // The token request still runs over HTTP in real time, so the dispatch is awaited before the
    // clock moves. The sync delay then counts from a known moment.
    EXPECT_TRUE(velk_->waitFor(velkStart)) << velk_->text();
    settle();
  };
  // Ten changes 100 ms apart: the sync is scheduled on each one from the second on.
  auto burst = [&] {
    // The changes span 900 ms of manual time and end with V2 visible. The clock does not move
    // after the last one, so the next advance counts from it.
    for (int i = 0; i < 10; ++i) {
      if (i > 0) time_.advance(100);
      if (i % 2)
        router_->subscribe("V2");
      else
        router_->unsubscribe("V2");
      // Runs the posted change before the next advance, so that its timer starts at the intended
      // time.
      settle();
      EXPECT_LE(time_.pendingDelays().size(), 1u) << "a new schedule drops the waiting timer task";
    }
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    int64_t advanceMs;
    std::vector<std::string> lists;  // what the pool gets by the end of advanceMs
  };
  // The steps share one router and run in order, each building on the visible list and the clock
  // left by the one before. Pairs such as 2499 and 1, or 1199 and 1, check both sides of the due
  // time. P1 in a visible list is not a Velk pad, so V1,P1,V2 still gives the pool V1,V2.
  const Step steps[] = {
      {"a dispatch with a visible Velk pad: the first sync is not due before 2.5 s",
       [&] { router_->subscribe("V1"), startAndDispatch(config({"V1", "V2", "P1"}), "startWithToken V1,V2 room= app="); },
       2499, {}},
      {"... and is due at 2.5 s", [] {}, 1, {"subscribeList V1"}},
      {"a burst of ten changes within a second: nothing before 1.2 s after the last", burst, 1199, {}},
      {"... then one call with the final list", [] {}, 1, {"subscribeList V1,V2"}},
      {"the same list again", [&] { router_->subscribe(std::vector<std::string>{"V1", "P1", "V2"}); }, 5000, {}},
      {"the same pads in another order", [&] { router_->subscribe(std::vector<std::string>{"V2", "V1"}); }, 1200,
       {"subscribeList V2,V1"}},
      {"a later dispatch sends the unchanged list",
       [&] {
         auto levels = config({"V1", "V2", "P1"});
         // A changed level is needed, because a start with the same pads and levels sends no
         // request and so causes no dispatch.
         levels.resolution = 12;
         startAndDispatch(levels, "startWithToken V1,V2 room= app=");
       },
       1200, {"subscribeList V2,V1"}},
      {"the stop of a visible Velk pad", [&] { router_->stop("V1"); }, 1200, {"subscribeList V2"}},
      {"stopAll while a sync waits", [&] { router_->unsubscribe("V2"), settle(), router_->stopAll(); }, 5000, {}},
      {"after stopAll the first sync waits 2.5 s again",
       [&] { router_->subscribe("V2"), startAndDispatch(config({"V2"}), "startWithToken V2 room= app="); }, 2499, {}},
      {"... and comes at 2.5 s", [] {}, 1, {"subscribeList V2"}},
  };
  for (const auto& step : steps) {
    step.act();
    // The posted calls must have set their timer before the clock moves, or the delay would count
    // from the end of the advance.
    settle();
    time_.advance(step.advanceMs);
    settle();  // the sync the timer posted has run
    EXPECT_EQ(poolLists(), step.lists) << step.what;
    EXPECT_LE(time_.pendingDelays().size(), 1u) << step.what << ": one timer task at most";
  }
}

TEST_F(BatchMixedTest, FilterThreeRoutesOnlyVelkAndReportsTheRestReady) {
  makeRouter(3);
  router_->start(config({"B1", "V1", "P1", "N1"}));
  ASSERT_TRUE(observer_.waitResults(1));
  const auto result = observer_.results()[0];
  EXPECT_EQ(result.code, 0);
  // Velk pads come first and the ignored ones follow in request order, B1, P1, N1. Pads kept out
  // by the filter count as ready, not as failed.
  EXPECT_EQ(result.pads, (std::vector<std::string>{"V1", "B1", "P1", "N1"}));
  EXPECT_TRUE(p2p_->calls().empty());
  EXPECT_TRUE(vorn_->calls().empty());
  EXPECT_EQ(router_->resolveRtcPodGroups({"B1", "P1", "N1"}).ignoredPods, (std::vector<std::string>{"B1", "P1", "N1"}));
}

TEST_F(BatchMixedTest, DestroyedWhileTheReplyIsOnItsWay) {
  delayReplies(800);
  router_->start(config({"P1", "B1"}));
  ASSERT_TRUE(waitRequests(1));
  // The observer is still set, so the silence checked below comes from the destroyed router
  // dropping its request.
  router_.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // past the reply's delay
  EXPECT_TRUE(observer_.results().empty());
}

TEST_F(BatchMixedTest, RandomCallsFromTwoThreadsEndCleanly) {
  const std::vector<std::string> pads = {"B1", "B2", "P1", "P2", "V1", "V2", "N1", "X1"};
  auto worker = [&](unsigned seed) {
    // Fixed seeds repeat each thread's choice of calls. The interleaving of the two threads and
    // the arrival of replies still vary between runs.
    std::mt19937 random(seed);
    for (int i = 0; i < 2500; ++i) {
      const std::string& pad = pads[random() % pads.size()];
      switch (random() % 8) {
        // The two pads can be the same one, so starts with duplicates are part of the mix.
        case 0: router_->start(config({pad, pads[random() % pads.size()]})); break;
        case 1: router_->stop(pad); break;
        case 2: router_->subscribe(pad); break;
        case 3: router_->unsubscribe(pad); break;
        case 4: router_->setVideoSink(pad, random() % 2 ? sinkNo(random() % 4 + 1) : nullptr); break;
        case 5: router_->subscribe(std::vector<std::string>{pad, pads[random() % pads.size()]}); break;
        case 6: router_->contains(pad); break;
        default: router_->resolveRtcPodGroups({pad}); break;
      }
    }
  };
  std::thread a(worker, 1), b(worker, 2);
  a.join();
  b.join();
  // Runs after both threads have ended, possibly with a request still open; a late reply must not
  // bring pads back.
  router_->stopAll();
  for (auto* route : {byte_, vorn_, p2p_, velk_}) EXPECT_EQ(route->servedCount(), 0u);
  // The missing pads are the full list in the order asked, so no pad is left served, pending or
  // ignored.
  EXPECT_EQ(router_->resolveRtcPodGroups(pads).missingPods, pads);
}

}  // namespace
}  // namespace corvane
