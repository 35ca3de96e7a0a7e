// The Vorn batch route against the emulator's SDK host: token rounds of 128,
// the adaptive start window, rebuilds, failures, the publisher heal and the
// first-frame monitors with scripted legs on a clock the test moves; and real
// preview legs streaming from the emulator's Vorn edge.
#include "batch/vorn/BatchControlSessionVornImpl.h"
#include "batch/vorn/VornBatchTokens.h"
#include "batch/vorn/VornPublisherHeal.h"
#include "core/engine/ConfigUtil.h"
#include "rtc/TaskThread.h"
#include "support/CountingSink.h"
#include "support/Emulator.h"
#include "support/ManualTime.h"
#include "support/ParseJson.h"
#include "support/PreviewConfig.h"
#include "support/RecordingBatchObserver.h"
#include "support/ScriptedVornLegs.h"
#include "support/TestRoomServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace corvane {
namespace {

using test::TestRoomServer;

// Pads the number with zeros to three digits, so 7 becomes "V007" and 300 becomes "V300". Names up
// to V999 therefore sort as text in the same order as their numbers, which the sorted lists in
// tokenRequests() rely on. The buffer holds seven characters and the terminator; snprintf cuts a
// longer name instead of writing past it.
std::string padName(int n) {
  char name[8];
  std::snprintf(name, sizeof name, "V%03d", n);
  return name;
}

// Both ends are included, so padRange(1, 128) gives 128 names and padRange(257, 300) gives 44. A
// first number above the last gives an empty list.
std::vector<std::string> padRange(int first, int last) {
  std::vector<std::string> pads;
  for (int n = first; n <= last; ++n) pads.push_back(padName(n));
  return pads;
}

BatchPhoneConfig batchConfig(std::vector<std::string> pads) {
  return test::previewConfig(std::move(pads), test::Emulator::kAccountToken);
}

// ---- the request and the reply check ----

TEST(VornBatchTokensTest, TheRequestNamesEveryPadWithTheLevelAndCarriesTheTokenInItsHeader) {
  // The pads come from the second argument, not from the config, whose list is empty here. The
  // comparison is byte for byte, so key order, the absence of spaces and the closing newline are
  // all part of what is checked.
  EXPECT_EQ(vorn_batch::requestBody(batchConfig({}), {"V001", "V002"}),
            R"({"expire":86400,"pads":[{"padCode":"V001","videoStream":{"bitrate":13,"frameRate":6,"resolution":9}},)"
            R"({"padCode":"V002","videoStream":{"bitrate":13,"frameRate":6,"resolution":9}}],)"
            R"("sdkTerminal":"pc-rtc","streamVersion":"1.0.19","userId":"20001","uuid":"machine-1"})"
            "\n");
  EXPECT_EQ(vorn_batch::requestHeaders("tk"),
            (std::vector<std::string>{"Content-Type: application/json; charset=utf-8", "token:tk"}));
  // 300 pads split as 128 + 128 + 44. The last chunk starts at V257 because the first two cover
  // V001 to V256, so order is kept and nothing is skipped at a boundary.
  const auto split = vorn_batch::chunks(padRange(1, 300));
  ASSERT_EQ(split.size(), 3u);
  EXPECT_EQ(split[0].size(), 128u);
  EXPECT_EQ(split[1].size(), 128u);
  EXPECT_EQ(split[2].size(), 44u);
  EXPECT_EQ(split[2].front(), "V257");
}

// Runs a table of replies against the same two asked pads, A and B. One bad item refuses the whole
// reply, including the well-formed item beside it, so a caller has no partial result to deal with.
TEST(VornBatchTokensTest, AReplyIsTakenOnlyWhenEveryItemIsWellFormedAndEachPadAnsweredOnce) {
  const std::string good = R"({"padCode":"A","ok":true,"streamType":4,"data":{"streamType":4,"appId":null,"roomCode":"r","roomToken":"t","accessInfo":"x"}})";
  const std::string failed = R"({"padCode":"B","ok":false,"errorCode":100007,"errorMsg":"expired"})";
  // The envelope column is the code expected in the output argument. It is 0 for a bare array and
  // also for an envelope with code 200; among these rows only the numeric code 500 comes through
  // as itself.
  struct Row {
    const char* name;
    std::string reply;
    bool taken;
    int envelope;
  };
  const std::vector<Row> rows = {
      {"array", "[" + good + "," + failed + "]", true, 0},
      {"envelope", R"({"code":200,"data":[)" + good + "," + failed + "]}", true, 0},
      {"envelope 500", R"({"code":500,"data":null})", false, 500},
      {"code as text", R"({"code":"200","data":[]})", false, 0},
      {"a pad twice", "[" + good + "," + good + "]", false, 0},
      {"a pad missing", "[" + good + "]", false, 0},
      {"a pad not asked for", "[" + good + R"(,{"padCode":"C","ok":false})" + "]", false, 0},
      {"ok not a bool", R"([{"padCode":"A","ok":1},)" + failed + "]", false, 0},
      {"errorCode as text", "[" + good + R"(,{"padCode":"B","ok":false,"errorCode":"1"})" + "]", false, 0},
      {"no data", R"([{"padCode":"A","ok":true},)" + failed + "]", false, 0},
      {"stream types differ",
       R"([{"padCode":"A","ok":true,"streamType":1,"data":{"streamType":4}},)" + failed + "]", false, 0},
      {"room token a number", R"([{"padCode":"A","ok":true,"data":{"streamType":4,"roomToken":5}},)" + failed + "]",
       false, 0},
  };
  for (const auto& row : rows) {
    std::vector<vorn_batch::Item> items;
    // Starts at -1, a value no row expects, so a row that expects 0 also proves that validateReply
    // wrote the argument even when it refused the reply.
    int envelope = -1;
    EXPECT_EQ(vorn_batch::validateReply(test::parseJson(row.reply), {"A", "B"}, items, envelope), row.taken)
        << row.name;
    EXPECT_EQ(envelope, row.envelope) << row.name;
    // The items are looked at only for accepted replies; what a refused reply leaves in the vector
    // is not part of this check.
    if (!row.taken) continue;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].accessInfo, "x");
    EXPECT_EQ(items[0].streamType, 4);
    EXPECT_EQ(items[1].errorCode, 100007);
  }
  std::vector<vorn_batch::Item> items;
  int envelope = 0;
  // Asking for the same pad twice is refused on the side of the request: with A listed twice, no
  // reply could answer each asked entry exactly once.
  EXPECT_FALSE(vorn_batch::validateReply(test::parseJson("[]"), {"A", "A"}, items, envelope)) << "pads asked twice";
}

// ---- the heal's schedule ----

TEST(VornPublisherHealTest, AConnectedLegWithoutFramesIsKickedAt15_30_60_120_240_300SecondsThenWaitsForAFrame) {
  // Drives tick() with plain numbers for time, so the whole schedule runs without a session,
  // thread or clock. The state map is owned by the caller and carries the schedule from one tick
  // to the next.
  VornPublisherHeal::State state;
  // After the pad name come channel open, video on, time of the last frame and banned. A frame
  // time of 0 means that no frame has been seen yet.
  const std::vector<VornPublisherHeal::Leg> legs = {{"A", true, true, 0, false}};
  std::vector<int64_t> kicks;
  // The tick at 0 only starts the wait. The gaps between kicks then grow: 15000, then 30 s later
  // 45000, 60 s later 105000, 120 s later 225000, 240 s later 465000 and 300 s later 765000. The
  // loop runs on to 2,000,000 ms to show that no seventh kick follows.
  for (int64_t now = 0; now <= 2'000'000; now += 5000)
    if (!VornPublisherHeal::tick(state, now, legs).empty()) kicks.push_back(now);
  EXPECT_EQ(kicks, (std::vector<int64_t>{15000, 45000, 105000, 225000, 465000, 765000}));

  // A frame starts the schedule again from it.
  const std::vector<VornPublisherHeal::Leg> framed = {{"A", true, true, 2'000'001, false}};
  // Only 4,999 ms have passed since the frame. The next tick is 16,000 ms after the frame but
  // 11,001 ms after this tick, so its kick proves that the wait is counted from the frame and not
  // from the tick that noticed it.
  EXPECT_TRUE(VornPublisherHeal::tick(state, 2'005'000, framed).empty());
  EXPECT_EQ(VornPublisherHeal::tick(state, 2'016'001, framed), std::vector<std::string>{"A"});
}

// Each row takes away one condition: an open channel, wanted video, or not being banned. Losing
// any one of them must drop the pad's entry from the state, not just pause its count.
TEST(VornPublisherHealTest, ALegNotEligibleIsForgottenAndStartsAgainFromFifteenSeconds) {
  struct Row {
    const char* name;
    VornPublisherHeal::Leg leg;
  };
  const std::vector<Row> rows = {{"channel closed", {"A", false, true, 0, false}},
                                 {"video off", {"A", true, false, 0, false}},
                                 {"banned", {"A", true, true, 0, true}}};
  for (const auto& row : rows) {
    VornPublisherHeal::State state;
    VornPublisherHeal::tick(state, 0, {{"A", true, true, 0, false}});
    EXPECT_TRUE(VornPublisherHeal::tick(state, 10000, {row.leg}).empty()) << row.name;
    EXPECT_TRUE(state.empty()) << row.name;
    // The leg is eligible again at 20000, which is 20 s after it was first seen. A remembered
    // start at 0 would kick here; silence now and one kick at 35000 show that the 15 s began anew
    // at 20000.
    EXPECT_TRUE(VornPublisherHeal::tick(state, 20000, {{"A", true, true, 0, false}}).empty()) << row.name;
    EXPECT_EQ(VornPublisherHeal::tick(state, 35000, {{"A", true, true, 0, false}}).size(), 1u) << row.name;
  }
}

// ---- the session with scripted legs ----

class VornBatchTest : public ::testing::Test {
 protected:
  // One emulator serves the whole suite and knows V001 to V300. A name outside that range, such as
  // NOPE, is what the tests use to get a failed pad.
  static void SetUpTestSuite() {
    std::vector<std::string> pads = padRange(1, 300);
    emulator_ = new test::Emulator(pads, Json::Value(), 4);
  }
  static void TearDownTestSuite() {
    delete emulator_;
    emulator_ = nullptr;
  }
  // The emulator is shared, so faults and journal entries of the previous test are removed first;
  // the request counts in these tests start from an empty journal. The leg thread is started
  // before the session is made because the session receives a raw pointer to it.
  void SetUp() override {
    ASSERT_TRUE(emulator_->ok());
    emulator_->control("DELETE", "/faults");
    emulator_->control("DELETE", "/journal");
    legThread_->start();
    batch_ = makeBatch();
    legs_.watch(batch_.get());
  }
  // The session goes before the leg thread stops, since it holds a raw pointer to that thread and
  // stops its legs there. The null check covers tests that destroyed the session themselves and a
  // SetUp that failed early. The report switch is in a process-wide singleton, so it is turned off
  // again for the next test.
  void TearDown() override {
    if (batch_) {
      batch_->stopAll();
      batch_->setBatchControlObserver(nullptr);
      batch_.reset();
    }
    ConfigUtil::instance()->set_public_stream_report_enabled(false);
    legThread_->stop();
  }
  // Builds a session whose clock, legs and leg thread belong to the fixture and whose HTTP goes to
  // the emulator. The callbacks capture the fixture and the session keeps raw pointers into it, so
  // it must be destroyed before the fixture. A test that makes a second session must also call
  // legs_.watch() for it.
  std::unique_ptr<BatchControlSessionVornImpl> makeBatch() {
    BatchControlSessionVornImpl::Deps deps;
    deps.sdkHost = [] { return emulator_->addresses()["sdkHttp"].asString(); };
    deps.time = &time_;
    deps.makeLeg = legs_.factory();
    deps.legThread = legThread_.get();
    deps.setGroupStreamType = [this](int type) { groupTypes_.push_back(type); };
    deps.setExpectedLegs = [this](size_t total) { expected_.push_back(total); };
    auto batch = std::make_unique<BatchControlSessionVornImpl>(true, deps);
    batch->setBatchControlObserver(&observer_);
    return batch;
  }
  // Runs after what the session thread has queued so far.
  void barrier() { batch_->setBatchControlObserver(&observer_); }
  // Fires the 200 ms re-arm of the start queue and lets the pump run.
  void pump() {
    // The clock moves first and the barrier follows, so the work that the timer queued has run
    // before the test reads any counter.
    time_.advance(200);
    barrier();
  }
  // Looks through all results so far for one with exactly this many pads. An older result of the
  // same size satisfies it at once, so a test that waits for several rounds needs a different pad
  // count for each.
  bool waitResultWith(size_t pads) {
    return TestRoomServer::waitFor([&] {
      for (const auto& result : observer_.results())
        if (result.pads.size() == pads) return true;
      return false;
    });
  }
  // Accepts both a bare array and an object that holds the array under "entries", so callers can
  // index and iterate the result in the same way.
  static Json::Value journal(const std::string& query) {
    Json::Value entries = emulator_->control("GET", "/journal?" + query);
    if (entries.isObject() && entries.isMember("entries")) entries = entries["entries"];
    return entries;
  }
  // The pads of each token request, in the order of their first pads.
  static std::vector<std::vector<std::string>> tokenRequests() {
    std::vector<std::vector<std::string>> requests;
    for (const auto& entry : journal("kind=http&path=/rtc/open/room/applyToken/batch")) {
      std::vector<std::string> pads;
      const Json::Value body = test::parseJson(entry["body"].asString());
      for (const auto& pad : body["pads"]) pads.push_back(pad["padCode"].asString());
      requests.push_back(pads);
    }
    // The chunks of one round need not reach the emulator in order. Sorting by pad names makes the
    // expected lists independent of arrival order.
    std::sort(requests.begin(), requests.end());
    return requests;
  }
  // Counts how often the pad is named over all token requests so far, the first start included:
  // one start and three rebuilds give 4.
  static size_t requestsNaming(const std::string& pad) {
    size_t count = 0;
    for (const auto& pads : tokenRequests()) count += std::count(pads.begin(), pads.end(), pad);
    return count;
  }
  // Legs that were started but have neither an open data channel nor begun to close, which are the
  // ones that fill the start window. They come in pad order, not in start order, and only V001 to
  // V300 are looked at.
  std::vector<std::shared_ptr<test::ScriptedVornLeg>> building() {
    std::vector<std::shared_ptr<test::ScriptedVornLeg>> out;
    for (int n = 1; n <= 300; ++n)
      if (auto leg = legs_.leg(padName(n)))
        if (leg->started() && !leg->dataChannelOpen() && !leg->closing()) out.push_back(leg);
    return out;
  }

  static test::Emulator* emulator_;
  fakes::ManualTime time_;
  test::ScriptedVornLegs legs_;
  test::RecordingBatchObserver observer_;
  // Created with the fixture but started only in SetUp and stopped in TearDown. Legs are stopped
  // on it, which is why tests wait for a leg's stop count instead of reading it straight away.
  std::unique_ptr<rtc::TaskThread> legThread_ = rtc::TaskThread::create("test_legs");
  std::vector<int> groupTypes_;
  std::vector<size_t> expected_;
  // Declared last so that it is destroyed first: it refers to the clock, the legs, the observer
  // and the leg thread above it.
  std::unique_ptr<BatchControlSessionVornImpl> batch_;
};

test::Emulator* VornBatchTest::emulator_ = nullptr;

TEST_F(VornBatchTest, ThreeHundredPadsAskInThreeRequestsAndStartThroughAWindowOf32) {
  batch_->start(batchConfig(padRange(1, 300)));
  ASSERT_TRUE(waitResultWith(300)) << "the round's ready pads";
  // The wait ends as soon as the observer has its result. The barrier lets the session thread
  // finish what it had queued, so the counters below are settled.
  barrier();
  const auto requests = tokenRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0], padRange(1, 128));
  EXPECT_EQ(requests[1], padRange(129, 256));
  EXPECT_EQ(requests[2], padRange(257, 300));
  // This reads the journal in arrival order and may be any of the three requests; the header
  // looked at here is the account token, which does not depend on the pads.
  const Json::Value first = journal("kind=http&path=/rtc/open/room/applyToken/batch")[0];
  EXPECT_EQ(first["headers"]["token"].asString(), test::Emulator::kAccountToken);
  EXPECT_EQ(expected_, std::vector<size_t>{300}) << "the session-create batcher hears of 300 legs once";
  EXPECT_EQ(legs_.made(), 300u) << "one idle leg per pad";
  EXPECT_EQ(legs_.started(), 32) << "the first window";
  EXPECT_EQ(batch_->buildingLegs(), 300) << "268 queued and 32 building";
  EXPECT_EQ(batch_->legWindow(), 32);
  EXPECT_EQ(groupTypes_.front(), 4) << "a standalone session makes group control follow type 4";
  for (const auto& result : observer_.results()) EXPECT_EQ(result.code, 0);
  auto leg = legs_.leg("V001");
  ASSERT_TRUE(leg);
  EXPECT_EQ(leg->lastToken, test::Emulator::kAccountToken);
  EXPECT_FALSE(leg->accessInfo().empty());
  EXPECT_EQ(batch_->accessInfoOf("V001"), leg->accessInfo());
  // Time passing alone must not free a place: with 32 legs building and none connected, the pump
  // finds no room and 268 pads stay queued.
  pump();
  EXPECT_EQ(legs_.started(), 32) << "nobody connected: the window stays full";
  EXPECT_LE(legs_.worstExcess(), 0);
}

TEST_F(VornBatchTest, ASecondStartOfAPadKeepsItsLegAndStartsItAgainWithTheNewToken) {
  batch_->start(batchConfig({"V001"}));
  // The leg must exist before its counter can be read, hence the two-part condition. The second
  // wait can skip that part because the leg is known by then.
  ASSERT_TRUE(TestRoomServer::waitFor([&] { return legs_.leg("V001") && legs_.leg("V001")->starts == 1; }));
  const std::string first = legs_.leg("V001")->accessInfo();
  batch_->start(batchConfig({"V001"}));
  ASSERT_TRUE(TestRoomServer::waitFor([&] { return legs_.leg("V001")->starts == 2; }));
  // One leg ever made for the pad, although it was started twice: the second start reuses the
  // object and only hands it fresh access information.
  EXPECT_EQ(legs_.legsOf("V001"), 1u);
  EXPECT_NE(legs_.leg("V001")->accessInfo(), first) << "the second token";
  EXPECT_EQ(requestsNaming("V001"), 2u);
}

TEST_F(VornBatchTest, WithLinkProbesOnThreeLegsAreSampledInTurnAndTheSdkHostIsTouched) {
  // The variable only has to be set while the session is made: it is removed again right after
  // makeBatch() and the probes still run. SetUp's session was made without it, so that one is
  // replaced.
  setenv("VORN_LINK_PROBE", "1", 1);
  batch_.reset();
  batch_ = makeBatch();
  unsetenv("VORN_LINK_PROBE");
  legs_.watch(batch_.get());
  batch_->start(batchConfig(padRange(1, 7)));
  ASSERT_TRUE(waitResultWith(7));
  barrier();
  // Each 5 s step samples three of the seven legs and goes on where the last one ended: legs 0 to
  // 2, then 3 to 5, then 6 and round again to 0 and 1. The first two therefore reach 2 probes and
  // the others 1.
  for (int round = 1; round <= 3; ++round) {
    time_.advance(5000);
    barrier();
  }
  std::vector<int> probes;
  for (const auto& pad : padRange(1, 7)) probes.push_back(legs_.leg(pad)->probes);
  EXPECT_EQ(probes, (std::vector<int>{2, 2, 1, 1, 1, 1, 1})) << "0-2, 3-5, then 6, 0, 1";
  // One ping to the SDK host per round, so three in all. It is a real HTTP request, so the journal
  // has to be polled.
  EXPECT_TRUE(TestRoomServer::waitFor([] { return journal("kind=http&path=/ping").size() == 3; }));
}

TEST_F(VornBatchTest, WithoutLinkProbesNoLegIsSampled) {
  batch_->start(batchConfig(padRange(1, 3)));
  ASSERT_TRUE(waitResultWith(3));
  // The same span as the three probe rounds of the test above, so zero probes and no ping here
  // come from the missing setting and not from too short a wait.
  time_.advance(15000);
  barrier();
  for (const auto& pad : padRange(1, 3)) EXPECT_EQ(legs_.leg(pad)->probes, 0) << pad;
  EXPECT_TRUE(journal("kind=http&path=/ping").empty());
}

// Follows the window through growth, its upper limit, halving and its lower limit. A leg counts as
// fast or slow by the time between its answer and its open channel, the two values given to
// connect().
TEST_F(VornBatchTest, TheWindowGrowsByFastConnectsToSixtyFourAndHalvesOnASlowOneButNotBelowSixteen) {
  batch_->start(batchConfig(padRange(1, 100)));
  ASSERT_TRUE(waitResultWith(100));
  barrier();
  ASSERT_EQ(legs_.started(), 32);
  const int64_t now = time_.wallMs();
  const auto order = legs_.startOrder();
  // 500 ms from answer to channel is fast, and each such connect adds one: 32 + 10 = 42. With 22
  // legs still building, 42 - 22 = 20 more may start, so 52 have started in all.
  for (int i = 0; i < 10; ++i) legs_.leg(order[i])->connect(now, now + 500);
  pump();
  EXPECT_EQ(batch_->legWindow(), 42) << "10 fast connects";
  EXPECT_EQ(legs_.started(), 52) << "22 still building, 20 more released";
  // Now 42 legs are building and all connect within 1000 ms, which also counts as fast. 42 + 42
  // would be 84, but the window stops at 64; that is room for the remaining 48 pads, so all 100
  // have started.
  for (const auto& leg : building()) leg->connect(now, now + 1000);
  pump();
  EXPECT_EQ(batch_->legWindow(), 64);
  EXPECT_EQ(legs_.started(), 100);
  pump();
  EXPECT_EQ(batch_->legWindow(), 64) << "each connect counts once";
  EXPECT_LE(legs_.worstExcess(), 0) << "never more building legs than the window";

  // A fresh session: one slow answer halves the window, never below 16.
  batch_.reset();
  // The old session's legs close on their own threads.
  ASSERT_TRUE(TestRoomServer::waitFor([&] { return building().empty(); }));
  batch_ = makeBatch();
  legs_.watch(batch_.get());
  // Names not used by the first session, so each pad's leg belongs to the new one. 40 pads leave 8
  // in the queue behind the first window of 32.
  batch_->start(batchConfig(padRange(101, 140)));
  ASSERT_TRUE(waitResultWith(40));
  barrier();
  auto slow = building();
  ASSERT_EQ(slow.size(), 32u);
  // The answer is dated 1800 ms back, and pump() adds 200 ms, which makes exactly 2000 ms without
  // a channel. That halves the window from 32 to 16 though the leg has not failed.
  slow[0]->answerOnly(time_.wallMs() - 1800);
  pump();
  EXPECT_EQ(batch_->legWindow(), 16) << "no channel 2000 ms after its answer";
  // 3000 ms between answer and channel is slow as well. Halving again would give 8, so this step
  // tests the lower limit of 16.
  slow[1]->connect(time_.wallMs() - 3000, time_.wallMs());
  pump();
  EXPECT_EQ(batch_->legWindow(), 16) << "halved, but never below 16";
  // The count of started legs runs over both sessions: 100 from the first and 32 from this one. 31
  // legs are still building against a window of 16, so the 8 queued pads have to wait.
  EXPECT_EQ(legs_.started(), 32 + 100) << "the building legs stay over the window: none released";
}

// The queue has three ranks. The prefetch is handed in before the backfill, yet must start after
// it, so the result cannot come from the order of the calls.
TEST_F(VornBatchTest, BackfilledPadsStartFirstAndPrefetchedPadsLast) {
  batch_->start(batchConfig(padRange(1, 40)));
  // Each round is waited for before the next begins, so the pads join the start queue in a known
  // order. The three rounds differ in size (40, 2, 1) because waitResultWith() tells them apart by
  // size only.
  ASSERT_TRUE(waitResultWith(40));
  BatchPhoneConfig prefetch = batchConfig({"V041", "V042"});
  prefetch.prefetch = true;
  batch_->start(prefetch);
  ASSERT_TRUE(waitResultWith(2));
  BatchPhoneConfig backfill = batchConfig({"V043"});
  backfill.visibleBackfill = true;
  batch_->start(backfill);
  ASSERT_TRUE(waitResultWith(1));
  barrier();
  ASSERT_EQ(legs_.started(), 32);
  const int64_t now = time_.wallMs();
  // 32 fast connects raise the window from 32 to its limit of 64 and leave nothing building, so
  // all 11 queued pads are released in one pump and their order can be read off.
  for (const auto& leg : building()) leg->connect(now, now + 100);
  pump();
  std::vector<std::string> tail = legs_.startOrder();
  ASSERT_EQ(tail.size(), 43u);
  // Drops the 32 legs of the first window, which had started before the other two rounds were
  // asked for. What remains is the order in which the queue was emptied.
  tail.erase(tail.begin(), tail.begin() + 32);
  std::vector<std::string> expected = {"V043"};
  for (const auto& pad : padRange(33, 40)) expected.push_back(pad);
  expected.push_back("V041");
  expected.push_back("V042");
  EXPECT_EQ(tail, expected);
}

TEST_F(VornBatchTest, ADeadLegIsRebuiltThreeTimesAndAConnectedLegRefillsTheBudget) {
  batch_->start(batchConfig({"V001"}));
  ASSERT_TRUE(waitResultWith(1));
  // Checks the number of legs made as well as the start of the pad's leg. Without the count, the
  // leg that has just died could satisfy the wait before its replacement is made.
  auto waitStartedLegs = [&](size_t count) {
    return TestRoomServer::waitFor([&] {
      auto leg = legs_.leg("V001");
      return legs_.legsOf("V001") == count && leg && leg->started();
    });
  };
  ASSERT_TRUE(waitStartedLegs(1));
  // Legs 2, 3 and 4 are the three rebuilds. The test clock is not moved in this loop, so the
  // rebuild of a dead leg does not hang on a timer, unlike the collected rebuild requests that go
  // out after 30 ms.
  for (size_t rebuilt = 2; rebuilt <= 4; ++rebuilt) {
    legs_.leg("V001")->die(-1, "media lost");
    ASSERT_TRUE(waitStartedLegs(rebuilt)) << "rebuild " << rebuilt - 1;
    EXPECT_TRUE(legs_.leg("V001")->singleReissue_) << "a reissue of the one pad";
  }
  EXPECT_EQ(requestsNaming("V001"), 4u) << "one single-pad request per rebuild";
  legs_.leg("V001")->die(-1, "media lost");
  // Nothing is expected to happen here, so there is nothing to wait for; the barrier makes sure
  // the session has dealt with the death before the counts are read.
  barrier();
  EXPECT_EQ(legs_.legsOf("V001"), 4u) << "the budget of 3 is spent";
  EXPECT_FALSE(batch_->contains("V001"));

  // A new start refills the budget; a leg that connected refills it too.
  batch_->start(batchConfig({"V001"}));
  ASSERT_TRUE(waitStartedLegs(5));
  // Leg 5 came from the new start, and legs 6 to 8 use up the refilled budget of three. Without a
  // refill by the connect below, the next death would be the end and leg 9 would not appear.
  for (size_t rebuilt = 6; rebuilt <= 8; ++rebuilt) {
    legs_.leg("V001")->die(-1, "media lost");
    ASSERT_TRUE(waitStartedLegs(rebuilt));
  }
  legs_.leg("V001")->connect(time_.wallMs(), time_.wallMs() + 10);
  legs_.leg("V001")->die(-1, "media lost");
  EXPECT_TRUE(waitStartedLegs(9)) << "the connected leg's death is rebuilt";
}

// Two endings that must not lead to a rebuild. Both carry the text "banned", but only the one with
// the extra true argument is remembered as a ban that also blocks later starts.
TEST_F(VornBatchTest, ARefusedPadIsNotRebuiltAndABannedPadIsSkippedUntilStopAll) {
  batch_->start(batchConfig({"V001", "V002"}));
  ASSERT_TRUE(waitResultWith(2));
  barrier();
  legs_.leg("V001")->die(-2, "banned");
  legs_.leg("V002")->die(403, "banned", true);
  barrier();
  EXPECT_EQ(legs_.legsOf("V001"), 1u);
  EXPECT_EQ(legs_.legsOf("V002"), 1u);
  EXPECT_FALSE(batch_->contains("V001"));
  EXPECT_FALSE(batch_->contains("V002"));

  // A later start of a banned pad is dropped before a leg is made or a token is asked for, so both
  // counts stay at 1.
  batch_->start(batchConfig({"V002"}));
  barrier();
  EXPECT_EQ(legs_.legsOf("V002"), 1u) << "a banned pad gets no leg";
  EXPECT_EQ(requestsNaming("V002"), 1u) << "and no token";
  batch_->stopAll();
  batch_->start(batchConfig({"V002"}));
  barrier();
  // The new leg is there after a barrier alone, without waiting for the token reply: legs are
  // made, idle, when start is handled.
  EXPECT_EQ(legs_.legsOf("V002"), 2u) << "stopAll forgets the ban";
}

// One round can give two results: first the ready pads with code 0, then the failed pads together.
// The steps after it fail whole requests, and each adds exactly one result, so results are read by
// index.
TEST_F(VornBatchTest, FailedPadsAreStoppedAndReportedTogetherWithTheRoundsCode) {
  batch_->start(batchConfig({"V001", "NOPE", "V002"}));
  ASSERT_TRUE(TestRoomServer::waitFor([&] { return observer_.results().size() == 2; }));
  auto results = observer_.results();
  EXPECT_EQ(results[0].code, 0);
  EXPECT_EQ(results[0].pads, (std::vector<std::string>{"V001", "V002"}));
  EXPECT_EQ(results[1].code, -1);
  EXPECT_EQ(results[1].message, vorn_batch::kPadsFailedMessage);
  EXPECT_EQ(results[1].pads, std::vector<std::string>{"NOPE"});
  EXPECT_FALSE(batch_->contains("NOPE"));
  EXPECT_TRUE(TestRoomServer::waitFor([&] { return legs_.leg("NOPE")->stops == 1; })) << "its leg is stopped";
  EXPECT_TRUE(batch_->contains("V001"));

  // The service refuses the whole request: its code reaches the observer.
  Json::Value fault(Json::objectValue);
  // This fault has no "times", so it stays in force until it is deleted. The step with the nested
  // reply therefore deletes the faults before it posts its own.
  fault["service"] = "sdk";
  fault["path"] = vorn_batch::kTokenPath;
  fault["action"] = "code";
  fault["code"] = 500;
  fault["msg"] = "busy";
  emulator_->control("POST", "/faults", fault);
  batch_->start(batchConfig({"V003"}));
  ASSERT_TRUE(TestRoomServer::waitFor([&] { return observer_.results().size() == 3; }));
  EXPECT_EQ(observer_.results()[2].code, 500);
  EXPECT_EQ(observer_.results()[2].pads, std::vector<std::string>{"V003"});
  EXPECT_FALSE(batch_->contains("V003"));

  // A reply nested deeper than the reader takes fails its pads like any reply that is not JSON.
  Json::Value deep(Json::objectValue);
  deep["service"] = "sdk";
  deep["path"] = vorn_batch::kTokenPath;
  deep["action"] = "body";
  // JsonCpp's readers have a default depth limit of 1000 and signal a deeper text by an exception
  // instead of a failed parse. 1001 brackets go one past it, so the session has to turn that
  // exception into an ordinary failed round.
  deep["body"] = std::string(1001, '[');
  deep["times"] = 1;
  emulator_->control("DELETE", "/faults");
  emulator_->control("POST", "/faults", deep);
  batch_->start(batchConfig({"V004"}));
  ASSERT_TRUE(TestRoomServer::waitFor([&] { return observer_.results().size() == 4; }))
      << "the deep reply gave no result; results: " << observer_.results().size();
  EXPECT_EQ(observer_.results()[3].message, vorn_batch::kPadsFailedMessage);
  EXPECT_EQ(observer_.results()[3].pads, std::vector<std::string>{"V004"});
  EXPECT_FALSE(batch_->contains("V004"));

  // Without an observer the failed pad is stopped all the same.
  batch_->setBatchControlObserver(nullptr);
  batch_->start(batchConfig({"NOPE"}));
  // Both halves are needed. The pad is not contained before the start either, so only the second
  // leg, after the one from the first round, proves that this start was handled and then undone.
  ASSERT_TRUE(TestRoomServer::waitFor([&] { return legs_.legsOf("NOPE") == 2 && !batch_->contains("NOPE"); }));
}

TEST_F(VornBatchTest, APadStoppedWhileItsTokenIsOnItsWayEndsTheRoundWithTheOthersReady) {
  // The grid scrolls a tile away while its token is asked for: the reply's last pad is gone then.
  Json::Value hold(Json::objectValue);
  hold["service"] = "sdk";
  hold["path"] = vorn_batch::kTokenPath;
  // The gate holds the reply back until the test opens it, so the stop falls between request and
  // reply without any sleeping.
  hold["gate"] = "tokens";
  hold["times"] = 1;
  emulator_->control("POST", "/faults", hold);
  batch_->start(batchConfig({"V001", "V002"}));
  // The request must have reached the emulator before the pad is stopped; otherwise the pad could
  // be gone before it is asked for, and the reply would not name it.
  ASSERT_TRUE(TestRoomServer::waitFor([] { return !tokenRequests().empty(); })) << "no token request";
  batch_->stop("V002");
  // Makes sure the stop has been handled before the gate opens. Without it the reply could
  // overtake the stop and report both pads as ready.
  barrier();
  emulator_->control("POST", "/faults/gates/tokens");
  ASSERT_TRUE(waitResultWith(1)) << "the round never ended; results: " << observer_.results().size();
  EXPECT_EQ(observer_.results().back().pads, std::vector<std::string>{"V001"});
  // The session still takes calls: the reply left nothing locked.
  barrier();
  EXPECT_TRUE(batch_->contains("V001"));
  EXPECT_FALSE(batch_->contains("V002"));
}

TEST_F(VornBatchTest, AConnectedLegWithoutFramesIsReSignedAfterFifteenSecondsAndARebuildBurstTravelsAsOne) {
  batch_->start(batchConfig({"V001", "V002", "V003"}));
  ASSERT_TRUE(waitResultWith(3));
  barrier();
  auto leg = legs_.leg("V001");
  leg->connect(time_.wallMs(), time_.wallMs() + 100);
  leg->setVideoSink(nullptr);
  // Asks for video, without which a leg is not eligible for the heal. V002 and V003 are not
  // connected, so they stay out of it too.
  batch_->subscribe("V001");
  const std::string before = batch_->accessInfoOf("V001");
  // Ticks every 5 s; the leg is first seen at the first.
  for (int tick = 1; tick <= 4; ++tick) {
    time_.advance(5000);
    barrier();
  }
  ASSERT_TRUE(TestRoomServer::waitFor([] { return requestsNaming("V001") == 2; })) << "kicked 15 s after first seen";
  // The first round and the re-sign make two requests; a third would mean that the unconnected
  // legs were asked for as well.
  EXPECT_EQ(tokenRequests().size(), 2u) << "only the silent leg";
  ASSERT_TRUE(TestRoomServer::waitFor([&] { return batch_->accessInfoOf("V001") != before; }))
      << "the re-sign's access information is kept";
  EXPECT_EQ(leg->starts, 1) << "the leg itself is not touched";

  // Two legs ask to be rebuilt at once: one request 30 ms later.
  legs_.leg("V002")->askRebuild();
  legs_.leg("V003")->askRebuild();
  // Both wishes must be collected and the 30 ms timer set before the clock moves. Otherwise the
  // step could pass before there is a timer to fire.
  barrier();
  time_.advance(30);
  ASSERT_TRUE(TestRoomServer::waitFor([] { return tokenRequests().size() == 3; }));
  const auto requests = tokenRequests();
  EXPECT_NE(std::find(requests.begin(), requests.end(), std::vector<std::string>{"V002", "V003"}), requests.end());
}

TEST_F(VornBatchTest, TheFirstFrameOrItsTimeoutIsReportedOncePerSubscription) {
  // Reporting is off for the other tests, as TearDown leaves it, and has to be on before a
  // subscription for its events to reach the emulator.
  ConfigUtil::instance()->set_public_stream_report_enabled(true);
  batch_->start(batchConfig({"V001", "V002"}));
  ASSERT_TRUE(waitResultWith(2));
  barrier();
  auto first = legs_.leg("V001");
  batch_->subscribe("V001");
  // The second subscribe finds the pad already watched and must not add a second monitor or
  // restart the time; one event with 3000 ms is expected below.
  batch_->subscribe("V001");
  EXPECT_TRUE(first->video_) << "the demand waits in the leg for its channel";
  EXPECT_EQ(first->firstFrameTimeout_, 10000);
  time_.advance(3000);
  first->frame(time_.steadyMs());
  first->frame(time_.steadyMs());
  // A report's body is an array that may hold several events, so the arrays are joined into one
  // list in the order of the journal.
  auto events = [] {
    std::vector<Json::Value> out;
    for (const auto& request : journal("kind=http&path=/event/open/info/save"))
      for (const auto& event : test::parseJson(request["body"].asString())) out.push_back(event);
    return out;
  };
  ASSERT_TRUE(TestRoomServer::waitFor([&] { return events().size() == 1; }));
  EXPECT_EQ(events()[0]["eventName"].asString(), "rtc_pc_success");
  EXPECT_EQ(events()[0]["eventParamJson"]["report_reason"].asString(), "first_frame");
  EXPECT_EQ(events()[0]["eventParamJson"]["cost_time_ms"].asInt64(), 3000);

  auto second = legs_.leg("V002");
  batch_->subscribe("V002");
  // V002's limit of 10 s runs out here. So does the one of V001, which subscribed 3 s earlier, but
  // its first frame has already been reported; the count must stop at 2.
  time_.advance(10000);
  ASSERT_TRUE(TestRoomServer::waitFor([&] { return events().size() == 2; }));
  EXPECT_EQ(events()[1]["padCode"].asString(), "V002");
  EXPECT_EQ(events()[1]["eventName"].asString(), "rtc_pc_fail");
  EXPECT_EQ(events()[1]["eventParamJson"]["report_reason"].asString(), "timeout");
  EXPECT_EQ(events()[1]["eventParamJson"]["cost_time_ms"].asInt64(), 10000);
  EXPECT_EQ(second->timeoutsNoted, 1);
  // A frame after the timeout, and another 10 s, must not add an event for V002. That shows
  // further down, where the third event has to be V001's.
  second->frame(time_.steadyMs());
  time_.advance(10000);
  barrier();

  // Unsubscribing drops the monitor and its timer; a new subscribe watches again.
  batch_->unsubscribe("V001");
  batch_->subscribe("V001");
  time_.advance(10000);
  ASSERT_TRUE(TestRoomServer::waitFor([&] { return events().size() == 3; }));
  EXPECT_EQ(events()[2]["padCode"].asString(), "V001");
  EXPECT_EQ(events()[2]["eventName"].asString(), "rtc_pc_fail");
}

TEST_F(VornBatchTest, TasksAndLegCallbacksThatOutliveTheSessionDoNothing) {
  ConfigUtil::instance()->set_public_stream_report_enabled(true);
  batch_->start(batchConfig({"V001"}));
  ASSERT_TRUE(waitResultWith(1));
  // The test's own reference keeps the leg alive after the session is gone, so its callbacks can
  // still be fired at the destroyed owner.
  auto leg = legs_.leg("V001");
  batch_->subscribe("V001");
  batch_.reset();
  // 20 s covers the first-frame limit of 10 s and several of the 5 s ticks, so timers set by the
  // destroyed session come due.
  time_.advance(20000);
  leg->frame(time_.steadyMs());
  leg->askRebuild();
  leg->die(-1, "after the session");
  EXPECT_TRUE(TestRoomServer::waitFor([&] { return leg->stops == 1; })) << "stopped with the session";
  EXPECT_EQ(legs_.made(), 1u);
}

TEST_F(VornBatchTest, SinksStopsAndQueriesReachOnlyThePadsLeg) {
  // Both settings are made before the pad has a leg. The session has to keep them and pass them on
  // when it makes the leg, as the checks on retain_ and demand_ show.
  batch_->setRetainPreviewFrames(true);
  batch_->setPreviewDemand("V001", 3);
  batch_->start(batchConfig({"V001", "V002"}));
  ASSERT_TRUE(waitResultWith(2));
  test::CountingSink sink;
  batch_->setVideoSink("V001", &sink);
  // A pad that was not started has no leg to take the sink, and the call must not create one or
  // touch another pad's.
  batch_->setVideoSink("NOT-STARTED", &sink);
  auto leg = legs_.leg("V001");
  EXPECT_EQ(leg->sink_.load(), &sink);
  EXPECT_TRUE(leg->retain_);
  EXPECT_EQ(leg->demand_, 3);
  leg->frame(time_.steadyMs());
  EXPECT_EQ(batch_->decodedFrameCount("V001"), 1u);
  EXPECT_EQ(batch_->lastFrameMs("V001"), time_.steadyMs());
  EXPECT_EQ(batch_->decodedFrameCount("V002"), 0u);
  batch_->dumpLegStats("V001");
  EXPECT_EQ(leg->statsDumps, 1);
  batch_->stop("V001");
  EXPECT_FALSE(batch_->contains("V001"));
  // The caller may destroy its sink as soon as stop returns, so this is read without waiting. The
  // stop of the leg itself comes later on the leg thread and needs the wait below.
  EXPECT_EQ(leg->sink_.load(), nullptr) << "the sink is cleared before stop returns";
  ASSERT_TRUE(TestRoomServer::waitFor([&] { return leg->stops == 1; })) << "stopped on the leg thread";
  // Stopping a pad that is already gone, and a session that is already empty, has to be accepted.
  batch_->stop("V001");
  batch_->stopAll();
  batch_->stopAll();
  EXPECT_FALSE(batch_->contains("V002"));
}

}  // namespace
}  // namespace corvane
