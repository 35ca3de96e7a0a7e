/*
 * Runs the session batcher against the emulated service and checks how creates from many legs are
 * merged, sent and answered. A test submits requests for fake legs, waits for their answers, then
 * reads the service's journal to count batch and single POSTs and to unpack the batch bodies. A
 * flush comes either when the announced total is reached or when the merge window ends. Other
 * tests cover legs that vanish before or after dispatch, failed items, the breaker, staggered
 * delivery and two threads submitting at once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FakeLeg.h"
#include "VornEmulator.h"
#include "VornSessionBatcher.h"
#include "WireTestSupport.h"
#include "core/engine/AESUtil.h"

#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <thread>

namespace vorntest {

namespace {

using namespace std::chrono;
using Signaling = corvane::VornSignaling;
using corvane::VornSessionBatcher;

// Fixture that holds the fake legs and reads the results back from the emulator. Its counts come
// from the journal, so a test that loops over cases and counts requests has to clear the journal
// for each case.
class VornBatcher : public VornEmulatorTest {
 protected:
  void SetUp() override {
    VornEmulatorTest::SetUp();
    // Some tests set this variable, and the environment lasts as long as the process. Without the
    // reset, a test run after the "off" one would find batching disabled.
    unsetenv("VORN_SESSION_BATCH");
  }
  void TearDown() override { legs_.clear(); }

  std::shared_ptr<FakeLeg> addLeg(const Signaling::Services& s) {
    // The index is the number of legs held before this one is added, so it starts again at 0 after
    // legs_ is cleared.
    legs_.push_back(std::make_shared<FakeLeg>(s, legThread(legs_.size())));
    return legs_.back();
  }
  Signaling::SessionRequest request(size_t n, const std::string& baseUrl = std::string()) const {
    Signaling::SessionRequest r;
    r.baseUrl = baseUrl.empty() ? base() : baseUrl;
    r.room = "room" + std::to_string(n);
    r.uid = "u";
    r.token = "tok";
    r.tracks = "big:recv";
    r.offer = "v=0";
    return r;
  }
  // Submits one request per leg; answers how many the batcher took.
  size_t submitAll(const std::shared_ptr<VornSessionBatcher>& batcher, const Signaling::Services& s, size_t count) {
    // A refused leg makes its own single create, so the caller can wait for all legs whether or
    // not the batcher took them. Rooms are numbered from 0 again on each call.
    size_t taken = 0;
    for (size_t i = 0; i < count; ++i) {
      auto leg = addLeg(s);
      const Signaling::SessionRequest r = request(i);
      if (batcher->submit(leg, 1, r, leg->taskThread(), leg->lifecycleToken())) {
        ++taken;
      } else {
        leg->sessionCreateSingle(r, 1);
      }
    }
    return taken;
  }
  bool allAnswered(milliseconds limit) {
    // One deadline covers all legs together. Once it has passed, the remaining time is held at 0
    // instead of going negative, so legs that already have their answer still pass.
    const auto deadline = steady_clock::now() + limit;
    for (auto& leg : legs_) {
      const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
      if (!leg->waitForAnswers(1, std::max(left, milliseconds(0)))) return false;
    }
    return true;
  }
  static Json::Value batchPosts() {
    Json::Value out(Json::arrayValue);
    for (const auto& e : vornRequests("POST")) {
      if (e["path"].asString() == "/session/batch") out.append(e);
    }
    return out;
  }
  // Items in the gzip body of one batch request the service received.
  static size_t batchSize(const Json::Value& post) {
    // The journal keeps the binary body as Base64, so it is decoded before inflating.
    const std::string raw = corvane::AESUtil::Base64Decode(post["body"].asString());
    // The output is inflated in a single call, so this buffer of 64 MiB has to hold the whole
    // unpacked body.
    std::string out(64 * 1024 * 1024, '\0');
    z_stream z{};
    // 31 is 15, the largest window, plus 16, which makes zlib expect a gzip header and trailer
    // instead of its own format.
    inflateInit2(&z, 31);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return wiretest::parse(out)["sessions"].size();
  }
  static size_t singlePosts() { return vornRequests("POST").size() - batchPosts().size(); }
  static std::set<std::string> openSessions() {
    std::set<std::string> out;
    for (const auto& id : emulator_->control("GET", "/vorn/sessions").getMemberNames()) out.insert(id);
    return out;
  }
  // Sessions the service holds now that it did not hold before.
  static std::set<std::string> madeSince(const std::set<std::string>& before) {
    // Sessions from earlier cases may still be open, so tests compare against a set taken
    // beforehand instead of expecting an empty service.
    std::set<std::string> out;
    for (const auto& id : openSessions())
      if (!before.count(id)) out.insert(id);
    return out;
  }

  // Shared ownership: clearing this lets a leg go only if the test holds no further pointer to it.
  std::vector<std::shared_ptr<FakeLeg>> legs_;
};

TEST_F(VornBatcher, ManyLegsGoInChunksOfAThousandWithOneResultEach) {
  auto batcher = std::make_shared<VornSessionBatcher>(services());
  // 2500 submits reach the announced total, which counts as one dispatch but goes out as three
  // POSTs of 1000, 1000 and 500 items.
  batcher->setExpectedTotal(2500);
  const auto start = steady_clock::now();
  ASSERT_EQ(submitAll(batcher, services(), 2500), 2500u);
  EXPECT_EQ(batcher->batchesDispatched(), 1u) << "the announced total flushes at once, as one batch";
  ASSERT_TRUE(allAnswered(seconds(60)));
  const double took = duration<double>(steady_clock::now() - start).count();
  std::cout << "2500 legs answered after " << took << " s\n";
  EXPECT_LE(took, 40.0);
  for (auto& leg : legs_) {
    const auto answers = leg->answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].result.ok);
    EXPECT_TRUE(answers[0].onTaskThread);
    EXPECT_EQ(answers[0].round, 1u);
  }
  const Json::Value posts = batchPosts();
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(singlePosts(), 0u);
  std::vector<size_t> sizes;
  for (const auto& post : posts) sizes.push_back(batchSize(post));
  // The chunks may reach the service in any order, so the sizes are sorted before they are
  // compared.
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<size_t>{500, 1000, 1000}));
}

TEST_F(VornBatcher, SwitchedOffEveryLegCreatesSingly) {
  setenv("VORN_SESSION_BATCH", "off", 1);
  auto batcher = std::make_shared<VornSessionBatcher>(services());
  // With batching off, submit refuses each leg and submitAll falls back to the single create,
  // which gives 2500 single POSTs and no batch.
  EXPECT_EQ(submitAll(batcher, services(), 2500), 0u);
  ASSERT_TRUE(allAnswered(seconds(100)));
  EXPECT_EQ(singlePosts(), 2500u);
  EXPECT_EQ(batchPosts().size(), 0u);
}

TEST_F(VornBatcher, OnlyExactlyOffSwitchesItOff) {
  for (const char* value : {"OFF", "0", ""}) {
    // The variable is set before the batcher is built, so the test holds whether it is read on
    // construction or on submit. No total is announced here, so the lone leg has to be sent by the
    // merge window.
    setenv("VORN_SESSION_BATCH", value, 1);
    auto batcher = std::make_shared<VornSessionBatcher>(services());
    auto leg = addLeg(services());
    EXPECT_TRUE(batcher->submit(leg, 1, request(0), leg->taskThread(), leg->lifecycleToken())) << value;
    ASSERT_TRUE(leg->waitForAnswers(1, seconds(20)));
  }
}

TEST_F(VornBatcher, ExpectedTotalFlushesOnTheSubmittingThread) {
  auto batcher = std::make_shared<VornSessionBatcher>(services());
  // Two of three submits dispatch nothing. The count is read right after the third returns, so the
  // flush has to happen inside that submit and not later on a timer.
  batcher->setExpectedTotal(3);
  ASSERT_EQ(submitAll(batcher, services(), 2), 2u);
  EXPECT_EQ(batcher->batchesDispatched(), 0u);
  ASSERT_EQ(submitAll(batcher, services(), 1), 1u);
  EXPECT_EQ(batcher->batchesDispatched(), 1u);
  ASSERT_TRUE(allAnswered(seconds(20)));
  // The merge-window timer of the first submit finds nothing left.
  std::atomic<bool> fired{false};
  // This task serves as a clock: once it has run, the merge window should be over too, and the
  // dispatch count must still be 1. That holds as long as the window is shorter than 150 ms.
  timer_->addTask(150, [&] { fired = true; }, 0);
  ASSERT_TRUE(waitUntil([&] { return fired.load(); }));
  EXPECT_EQ(batcher->batchesDispatched(), 1u);
  EXPECT_EQ(batchPosts().size(), 1u);
}

TEST_F(VornBatcher, MergeWindowGathersAndGroupsByBaseAddress) {
  auto batcher = std::make_shared<VornSessionBatcher>(services());
  const std::string plainBase = emulator_->address("vornHttp");
  for (size_t i = 0; i < 6; ++i) {
    auto leg = addLeg(services());
    // Odd legs use the plain HTTP address and even ones the default base, three each. One window
    // flush therefore counts as one dispatch but sends two POSTs, since a batch goes to a single
    // base address.
    ASSERT_TRUE(batcher->submit(leg, 1, request(i, i % 2 ? plainBase : std::string()), leg->taskThread(),
                               leg->lifecycleToken()));
  }
  ASSERT_TRUE(allAnswered(seconds(20)));
  EXPECT_EQ(batcher->batchesDispatched(), 1u);
  const Json::Value posts = batchPosts();
  ASSERT_EQ(posts.size(), 2u);
  for (auto& leg : legs_) EXPECT_TRUE(leg->answers()[0].result.ok);
}

TEST_F(VornBatcher, ALegGoneBeforeDispatchIsLeftOut) {
  auto batcher = std::make_shared<VornSessionBatcher>(services());
  batcher->setExpectedTotal(3);
  auto gone = addLeg(services());
  ASSERT_TRUE(batcher->submit(gone, 1, request(0), gone->taskThread(), gone->lifecycleToken()));
  // Both the fixture's pointer and the local one have to go before the leg can be destroyed. The
  // gone leg and the two submitted next make up the announced 3, yet the body carries two items.
  legs_.clear();
  gone.reset();
  ASSERT_EQ(submitAll(batcher, services(), 2), 2u);
  ASSERT_TRUE(allAnswered(seconds(20)));
  const Json::Value posts = batchPosts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(batchSize(posts[0]), 2u) << "nothing sent for the gone leg";
}

// The legs go while their batch is on its way (a grid scrolled on, or the
// program quits and its timer stops first): every session the reply names is
// deleted where it was made, on the plain base address the legs used, not at
// the Location's other origin.
TEST_F(VornBatcher, LegsGoneBeforeTheirReplyHaveEverySessionDeletedAtTheirBase) {
  struct Case {
    const char* what;
    bool timerStops;
  };
  for (const Case& c : {Case{"the legs gone", false}, Case{"the legs gone and the timer stopped", true}}) {
    SCOPED_TRACE(c.what);
    // Each case starts with no faults and an empty journal, because the waits below count batch
    // POSTs and DELETEs from zero.
    emulator_->clearFaults();
    emulator_->clearJournal();
    Json::Value slow;
    slow["service"] = "vorn";
    slow["path"] = "/session/batch";
    // Holds the reply back for 300 ms, which leaves time to drop the legs after the dispatch but
    // before their results arrive.
    slow["delayMs"] = 300;
    emulator_->addFault(slow);
    const std::set<std::string> before = openSessions();
    // A separate timer can be stopped without touching the fixture's own. It is declared before
    // the batcher, so the local batcher pointer is released first.
    corvane::Timer own;
    Signaling::Services s = services();
    s.timer = &own;
    auto batcher = std::make_shared<VornSessionBatcher>(s);
    batcher->setExpectedTotal(4);
    for (size_t i = 0; i < 4; ++i) {
      auto leg = addLeg(s);
      Signaling::SessionRequest r = request(i, emulator_->address("vornHttp"));
      r.closeReport = std::make_shared<Signaling::PendingCloseReport>();
      r.closeReport->save(R"({"__rtc_connect_stats":{"outcome":"abandoned"}})");
      ASSERT_TRUE(batcher->submit(leg, 1, r, leg->taskThread(), leg->lifecycleToken()));
    }
    // The dispatch has to be confirmed before the legs are dropped. Legs that go earlier are left
    // out of the batch, and there would be no sessions to delete.
    ASSERT_EQ(batcher->batchesDispatched(), 1u);
    if (c.timerStops) own.stop();
    legs_.clear();
    ASSERT_TRUE(waitUntil([] { return batchPosts().size() == 1; }));
    // Both conditions are needed. No new sessions is also true before the service has made them,
    // and four deletes alone would not show that the right sessions went.
    const bool closed =
        waitUntil([&] { return vornRequests("DELETE").size() >= 4 && madeSince(before).empty(); });
    std::string left;
    for (const auto& id : madeSince(before)) left += " " + id;
    EXPECT_TRUE(closed) << "the service still holds" << (left.empty() ? " none" : left) << " after "
                        << vornRequests("DELETE").size() << " deletes";
    for (const auto& e : vornRequests("DELETE"))
      EXPECT_EQ(e["scheme"].asString(), "http")
          << "the delete of " << e["path"].asString() << " went to another origin than the session's base";
    // In the second case the timer has already been stopped above, so stop has to accept a
    // repeated call.
    own.stop();
  }
}

TEST_F(VornBatcher, FailedItemsRetryableSinglyOthersReachTheLeg) {
  Json::Value rule;
  // The reply names two of the three items. Item 0 fails with a retryable 503 and is created
  // singly, item 1 gets its 403 handed to the leg, and item 2, which is missing, fails with status
  // 0 and no single create. That leaves exactly one single POST.
  rule["batchReply"] = wiretest::parse(
      R"({"results":[{"index":0,"status":503,"ok":false,"error":"control_queue_full"},)"
      R"({"index":1,"status":403,"ok":false,"error":"banned"}]})");
  scenario(rule);
  auto batcher = std::make_shared<VornSessionBatcher>(services());
  batcher->setExpectedTotal(3);
  ASSERT_EQ(submitAll(batcher, services(), 3), 3u);
  ASSERT_TRUE(allAnswered(seconds(20)));
  EXPECT_TRUE(legs_[0]->answers()[0].result.ok) << "retried with a single create";
  EXPECT_EQ(legs_[1]->answers()[0].result.status, 403);
  EXPECT_EQ(legs_[1]->answers()[0].result.error, "banned");
  EXPECT_FALSE(legs_[2]->answers()[0].result.ok) << "an item the reply did not name";
  EXPECT_EQ(legs_[2]->answers()[0].result.status, 0);
  EXPECT_EQ(singlePosts(), 1u);
}

TEST_F(VornBatcher, AGzipBombOpensTheBreakerAndTheLegsCreateSingly) {
  Json::Value rule;
  rule["batch"] = "bomb";
  scenario(rule);
  Signaling::Services s = services();
  // Added to the real clock so that the test can jump past the breaker's open time without
  // waiting. The clock function shares ownership of it, so it stays valid for as long as any copy
  // of that function does.
  auto offset = std::make_shared<std::atomic<int64_t>>(0);
  auto real = s.steadyMs;
  s.steadyMs = [real, offset] { return real() + offset->load(); };
  auto batcher = std::make_shared<VornSessionBatcher>(s);
  batcher->setExpectedTotal(5);
  ASSERT_EQ(submitAll(batcher, s, 5), 5u);
  ASSERT_TRUE(allAnswered(seconds(20)));
  for (auto& leg : legs_) EXPECT_TRUE(leg->answers()[0].result.ok) << "created singly after the failed batch";
  EXPECT_EQ(batchPosts().size(), 1u);
  EXPECT_EQ(singlePosts(), 5u);
  // The peak covers the whole life of the process, not just this test, so memory used by earlier
  // tests in the same run counts towards the 150 MiB limit.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  if (kPeakRssMeaningful) {
    EXPECT_LT(usage.ru_maxrss, 150 * 1024) << "peak RSS in KiB";
  }

  auto late = addLeg(s);
  // The refused leg is deliberately not created singly here, so the one answer awaited later can
  // come only from the second submit.
  EXPECT_FALSE(batcher->submit(late, 1, request(9), late->taskThread(), late->lifecycleToken())) << "breaker open";
  // Moves the batcher's clock on by 60001 ms, after which a submit is taken again. The scenario is
  // removed as well, so that this trial batch can succeed, and a total of 1 sends it at once.
  offset->store(60001);
  emulator_->control("DELETE", "/vorn/scenario");
  batcher->setExpectedTotal(1);
  EXPECT_TRUE(batcher->submit(late, 1, request(9), late->taskThread(), late->lifecycleToken())) << "half-open";
  ASSERT_TRUE(late->waitForAnswers(1, seconds(20)));
  EXPECT_TRUE(late->answers()[0].result.ok);
  EXPECT_EQ(batchPosts().size(), 2u);
}

TEST_F(VornBatcher, ResultsAreHandedOutStaggered) {
  struct Case {
    bool smallTier;
    int stepMs;
  };
  // The step between results depends on the tier. With 2 ms allowed for rounding, the fifth result
  // may come no sooner than 4 * 25 - 2 = 98 ms after the submit, or 4 * 10 - 2 = 38 ms for the
  // small tier.
  for (const Case& c : {Case{false, 25}, Case{true, 10}}) {
    legs_.clear();
    auto batcher = std::make_shared<VornSessionBatcher>(services());
    batcher->setExpectedTotal(5);
    std::vector<std::shared_ptr<FakeLeg>> legs;
    // The legs are built before the clock starts. Time spent building them would otherwise count
    // towards the minimum and weaken the check.
    for (size_t i = 0; i < 5; ++i) legs.push_back(addLeg(services()));
    // Measured from the submit: the first answer's own delivery may be late on a loaded machine, the
    // fifth can never come sooner than four steps after the batch reply.
    const auto submitted = steady_clock::now();
    for (size_t i = 0; i < 5; ++i) {
      Signaling::SessionRequest r = request(i);
      r.smallTier = c.smallTier;
      ASSERT_TRUE(batcher->submit(legs[i], 1, r, legs[i]->taskThread(), legs[i]->lifecycleToken()));
    }
    ASSERT_TRUE(allAnswered(seconds(20)));
    const auto fifth = legs_[4]->answers()[0].at;
    EXPECT_GE(duration_cast<milliseconds>(fifth - submitted).count(), 4 * c.stepMs - 2) << "small=" << c.smallTier;
  }
}

TEST_F(VornBatcher, ConcurrentDispatchesEachGetTheirOwnNumber) {
  auto batcher = std::make_shared<VornSessionBatcher>(services());
  // 60 is not a multiple of 7: eight full groups take 56 legs, and the last four have to wait for
  // the merge window. Both kinds of flush therefore take part.
  batcher->setExpectedTotal(7);
  std::vector<std::shared_ptr<FakeLeg>> legs;
  for (size_t i = 0; i < 60; ++i) legs.push_back(addLeg(services()));
  // Two submitters at once: collect-all flushes on both threads, merge-window flushes on the timer.
  std::atomic<size_t> taken{0};
  auto submitHalf = [&](size_t from) {
    // One thread takes the even indexes and the other the odd ones, so no leg is submitted twice.
    // The vector is complete before the threads start and is not changed while they run.
    for (size_t i = from; i < legs.size(); i += 2) {
      if (batcher->submit(legs[i], 1, request(i), legs[i]->taskThread(), legs[i]->lifecycleToken())) ++taken;
    }
  };
  std::thread a(submitHalf, 0);
  std::thread b(submitHalf, 1);
  a.join();
  b.join();
  ASSERT_EQ(taken.load(), legs.size());
  ASSERT_TRUE(allAnswered(seconds(30)));
  for (auto& leg : legs) {
    ASSERT_EQ(leg->answers().size(), 1u);
    EXPECT_TRUE(leg->answers()[0].result.ok);
  }
  const Json::Value posts = batchPosts();
  size_t items = 0;
  for (const auto& post : posts) items += batchSize(post);
  EXPECT_EQ(items, legs.size()) << "every leg in exactly one batch";
  // The two counts match because all legs share one base address and 60 legs stay below the chunk
  // size of 1000, so each dispatch is a single POST.
  EXPECT_EQ(batcher->batchesDispatched(), posts.size()) << "one number per dispatch of one base address";
}

}  // namespace
}  // namespace vorntest
