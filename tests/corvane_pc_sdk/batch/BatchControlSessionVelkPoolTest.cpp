// The Velk route: the pool's slots and sessions, the sessions' token groups,
// subscriptions and frames, against a stand-in of the cloud-rendering library
// and a real api thread.
#include "batch/velk/BatchControlSessionVelkPool.h"
#include "batch/velk/VelkPoolRoute.h"
#include "support/FakeVelkLibrary.h"
#include "support/RecordingBatchObserver.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "rtc/TaskThread.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <chrono>
#include <thread>

namespace corvane {
namespace {

using test::FakeVelkFrame;
using test::FakeVelkLibrary;
using test::RecordingBatchObserver;

// Names run on from `first` without overlap: padsFrom(0, 450) ends at AC100449 and padsFrom(450,
// 60) begins at AC100450, so two calls can be joined into one longer list.
std::vector<std::string> padsFrom(int first, int count) {
  std::vector<std::string> pads;
  for (int i = first; i < first + count; ++i) pads.push_back("AC" + std::to_string(100000 + i));
  return pads;
}

// The viewport flag is off unless a test asks for it, because it changes how the pool grows,
// whether the last frame is replayed and when a subscription counts as changed.
BatchPhoneConfig groupOf(std::vector<std::string> pads, bool viewport = false) {
  BatchPhoneConfig config;
  config.requestId = 7;
  config.podIdList = std::move(pads);
  config.viewportPreview = viewport;
  return config;
}

// Counts the frames it gets and keeps the bytes of the last one. The mutex is needed because a
// test may deliver frames from its own decoder thread while the main thread reads the count.
class CountingSink : public VideoRenderSink {
 public:
  void onFrame(std::shared_ptr<VideoFrame>& frame) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++frames_;
    // The bytes are copied so that they outlive the frame. Whole rows are taken, stride included:
    // a 4x2 frame with a 16-byte stride gives 32 bytes.
    bytes_.assign(frame->data[0], frame->data[0] + frame->stride[0] * frame->height);
    width_ = frame->width;
  }
  int frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  std::vector<uint8_t> bytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
  }

 private:
  std::mutex mutex_;
  int frames_ = 0;
  int width_ = 0;
  std::vector<uint8_t> bytes_;
};

// Gives each test an emptied fake library, a running api thread and a clock moved by hand. Pools
// and sessions are locals of the test bodies, so they are destroyed before TearDown stops the
// thread and before the members that `deps_` points to go away.
class BatchVelkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake library is one shared instance, so sessions, recorded calls and forced failures of
    // the previous test would otherwise still be there.
    FakeVelkLibrary::instance().reset();
    apiThread_.start();
    deps_.apiThread = &apiThread_;
    deps_.library = &FakeVelkLibrary::table();
    // The code under test reads its time from `nowMs_`, so a test moves time by assigning to it.
    // It is atomic because other threads may read it through this lambda.
    deps_.monotonicMs = [this] { return nowMs_.load(); };
  }
  void TearDown() override { apiThread_.stop(); }

  FakeVelkLibrary& library() { return FakeVelkLibrary::instance(); }
  // Waits until the api thread has run everything posted before this call.
  void drainApiThread() { apiThread_.blockingCall([] {}); }
  // The events are handled on the api thread, so the drain is what lets a caller check their
  // effect right after this returns. Handles of destroyed sessions stay in the list, in order of
  // creation.
  void connectAll() {
    for (auto handle : library().handles()) library().emitEvent(handle, VELK_EVENT_STATE_CONNECTED, "");
    drainApiThread();
  }

  rtc::TaskThread apiThread_{"velk api test"};
  std::atomic<int64_t> nowMs_{1000};
  BatchControlSessionVelksdkImpl::Deps deps_;
};

TEST(BatchVelkPoolCapacity, TheEnvironmentGivesAWholeNumberFromOneTo500OrElse200) {
  const struct {
    const char* text;
    uint64_t capacity;
  } cases[] = {{nullptr, 200}, {"0", 200}, {"501", 200}, {"abc", 200}, {"12x", 200}, {"", 200}, {"-", 200},
               {"1", 1},       {"500", 500}, {" 50", 50}, {"+7", 7}};
  // Values out of range fall back to 200 and are not clamped: "501" does not give 500. A leading
  // space or plus sign is accepted, but trailing text spoils the number, so "12x" gives 200 and
  // not 12. The null text stands for an unset variable and must not be streamed into the message.
  for (const auto& c : cases)
    EXPECT_EQ(BatchControlSessionVelkPool::capacityFromEnvironment(c.text), c.capacity)
        << (c.text ? c.text : "(unset)");
}

TEST_F(BatchVelkTest, FourHundredFiftyPadsMakeThreeSessionsThatGrowInPlaceOrByViewport) {
  BatchControlSessionVelkPool pool(deps_);
  const auto pads = padsFrom(0, 450);
  pool.startWithToken(groupOf(pads), "room", "access");

  auto sessions = library().sessions();
  ASSERT_EQ(sessions.size(), 3u);
  // 450 pads at 200 to a slot fill two slots and leave 50 for the third.
  const size_t expected[] = {200, 200, 50};
  for (size_t i = 0; i < 3; ++i) {
    // Each session is set up for the full capacity, even the third one, which has only 50 pads.
    EXPECT_EQ(sessions[i].config.concurrentStreamingInstances, 200);
    ASSERT_EQ(sessions[i].accesses.size(), 1u);
    EXPECT_EQ(sessions[i].accesses[0].size(), expected[i]);
  }
  EXPECT_EQ(sessions[0].accesses[0].front(), pads[0]) << "in list order";
  EXPECT_EQ(sessions[2].accesses[0].back(), pads[449]);
  EXPECT_EQ(sessions[0].config.video_width, 288) << "no resolution level given";
  EXPECT_EQ(sessions[0].config.fps, 1);
  EXPECT_EQ(sessions[0].config.max_bitrate, 200);
  EXPECT_EQ(sessions[0].config.min_bitrate, 60);
  EXPECT_FALSE(sessions[0].config.enable_audio);

  // Sixty more, ordinary start: the third session takes them and is rebuilt for them.
  auto more = pads;
  for (const auto& pad : padsFrom(450, 60)) more.push_back(pad);
  // A start passes the complete list, all 510 pads, and not just the new ones. The third slot has
  // room for 150 more, so it goes from 50 to 110.
  pool.startWithToken(groupOf(more), "room", "access");
  auto slots = pool.slotPads();
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_EQ(slots[2].size(), 110u);
  // `sessions` is a copy, so it must be fetched again to show the change. From here slot and
  // session numbers differ: the slot at index 2 is served by the library session at index 3.
  sessions = library().sessions();
  ASSERT_EQ(sessions.size(), 4u) << "the third slot's session is made anew for the new pads";
  EXPECT_TRUE(sessions[2].destroyed);
  EXPECT_EQ(sessions[3].accesses.at(0).size(), 110u);
  EXPECT_EQ(sessions[0].accesses.size(), 1u) << "the first two are reused without a call";

  // The same with viewport previews: the sixty go into a fourth slot.
  pool.stopAll();
  // In viewport mode the third slot stays at 50 although it has 150 places free, so growth leaves
  // the sessions already running undisturbed.
  pool.startWithToken(groupOf(pads, true), "room", "access");
  pool.startWithToken(groupOf(more, true), "room", "access");
  slots = pool.slotPads();
  ASSERT_EQ(slots.size(), 4u);
  EXPECT_EQ(slots[2].size(), 50u);
  EXPECT_EQ(slots[3].size(), 60u);
}

TEST_F(BatchVelkTest, AStartThatDropsASlotsPadsFreesItForTheNextNewPad) {
  ::setenv("VELK_BATCH_SESSION_STREAMS", "2", 1);
  // The variable is set only around the constructor, which is where the pool has to read it.
  // Removing it before the first assertion keeps an early return from leaking a capacity of 2 into
  // later tests.
  BatchControlSessionVelkPool pool(deps_);
  ::unsetenv("VELK_BATCH_SESSION_STREAMS");
  // With two pads to a slot this makes {A, B}, {C, D} and {E}.
  pool.startWithToken(groupOf({"A", "B", "C", "D", "E"}), "room", "access");
  ASSERT_EQ(pool.slotPads().size(), 3u);
  // Pads missing from a new list are dropped, here C and D. Their slot is emptied but keeps its
  // place, so E stays in the third slot.
  pool.startWithToken(groupOf({"A", "B", "E"}), "room", "access");
  auto slots = pool.slotPads();
  EXPECT_TRUE(slots[1].empty()) << "the second slot is free";
  // The third slot also has a place beside E, yet F goes into the emptied second one.
  pool.startWithToken(groupOf({"A", "B", "E", "F"}), "room", "access");
  slots = pool.slotPads();
  EXPECT_EQ(slots[1], (std::set<std::string>{"F"}));
  EXPECT_FALSE(pool.contains("C"));
  // Stopping a pad the pool does not hold is harmless and leaves F in its slot.
  pool.stop("nobody");
  pool.stop("F");
  EXPECT_TRUE(pool.slotPads()[1].empty());
  EXPECT_FALSE(pool.refresh({"C", "nobody"})) << "no session is asked";
}

TEST_F(BatchVelkTest, SubscriptionsWaitForTheConnectionAndSplitBySlot) {
  ::setenv("VELK_BATCH_SESSION_STREAMS", "2", 1);
  BatchControlSessionVelkPool pool(deps_);
  ::unsetenv("VELK_BATCH_SESSION_STREAMS");
  pool.startWithToken(groupOf({"A", "B", "C"}), "room", "access");
  // Asking twice before the connection must still lead to one switch, since only the wanted list
  // is kept until the session connects.
  pool.subscribe({"B", "A"});
  pool.subscribe({"B", "A"});
  EXPECT_TRUE(library().sessions()[0].switches.empty()) << "pending until connected";
  connectAll();
  auto sessions = library().sessions();
  ASSERT_EQ(sessions[0].switches.size(), 1u);
  EXPECT_EQ(sessions[0].switches[0], (std::vector<std::string>{"B", "A"}));
  // None of the requested pads belongs to the second slot, which holds only C, so its share of the
  // subscription is an empty list.
  EXPECT_EQ(sessions[1].switches.size(), 1u) << "the other session got its empty list";
  EXPECT_TRUE(sessions[1].switches[0].empty());

  pool.subscribe({"B", "A"});
  EXPECT_EQ(library().sessions()[0].switches.size(), 1u) << "unchanged: no call";
  pool.subscribe({"A", "B"});
  EXPECT_EQ(library().sessions()[0].switches.size(), 2u) << "another order is a change outside viewport mode";

  // A refresh pauses and then resumes the pads that are visible. C is skipped, and the result is
  // true because A was handled.
  EXPECT_TRUE(pool.refresh({"A", "C"}));
  sessions = library().sessions();
  EXPECT_EQ(sessions[0].pauses.at(0), std::vector<std::string>{"A"});
  EXPECT_EQ(sessions[0].resumes.at(0), std::vector<std::string>{"A"});
  EXPECT_FALSE(pool.refresh({"C"})) << "C is not visible";
}

TEST_F(BatchVelkTest, AKnownColourFrameReachesTheSinkAsArgbBytes) {
  BatchControlSessionVelkPool pool(deps_);
  pool.startWithToken(groupOf({"P1", "P2"}), "room", "access");
  connectAll();
  pool.subscribe({"P1"});
  CountingSink sink1, sink2;
  pool.setVideoSink("P1", &sink1);
  pool.setVideoSink("P2", &sink2);
  const auto handle = library().handles().at(0);

  // Limited-range BT.601: Y 81, U 90, V 240 is pure red.
  FakeVelkFrame red("P1", 4, 2, 81, 90, 240);
  ASSERT_TRUE(library().deliverFrame(handle, red));
  ASSERT_EQ(sink1.frames(), 1);
  const auto bytes = sink1.bytes();
  ASSERT_EQ(bytes.size(), 4u * 4 * 2);
  // Each pixel lies in memory as blue, green, red, alpha. With Y-16 = 65, U-128 = -38 and V-128 =
  // 112, red is 1.164*65 + 1.596*112, about 254, while green and blue come out just below zero and
  // are clamped. The margin of 2 allows for rounding.
  for (size_t i = 0; i < bytes.size(); i += 4) {
    EXPECT_LE(bytes[i], 2) << "blue";
    EXPECT_LE(bytes[i + 1], 2) << "green";
    EXPECT_GE(bytes[i + 2], 253) << "red";
    EXPECT_EQ(bytes[i + 3], 255) << "alpha";
  }
  EXPECT_EQ(red.references.load(), 0) << "the frame reference is given back";
  EXPECT_EQ(pool.decodedFrameCount("P1"), 1u);
  // The arrival time comes from the test's clock, which still stands at its first value.
  EXPECT_EQ(pool.lastFrameMs("P1"), 1000);

  // A frame for a pad outside the subscription is neither shown nor counted, even though the pad
  // has a sink.
  FakeVelkFrame hidden("P2", 4, 2, 81, 90, 240);
  library().deliverFrame(handle, hidden);
  EXPECT_EQ(sink2.frames(), 0) << "P2 is not visible";
  EXPECT_EQ(pool.decodedFrameCount("P2"), 0u);

  FakeVelkFrame wide("P1", 1025, 2, 81, 90, 240);
  library().deliverFrame(handle, wide);
  EXPECT_EQ(sink1.frames(), 1) << "too wide: dropped";
  // The count therefore measures arrivals, not frames shown, and the reference must be given back
  // on the dropping path too.
  EXPECT_EQ(pool.decodedFrameCount("P1"), 2u) << "but counted as arrived";
  EXPECT_EQ(wide.references.load(), 0);
}

TEST_F(BatchVelkTest, InViewportModeASinkGetsTheLastFrameWhenItIsAtMost1500MsOld) {
  // The session is driven directly here, without a pool. The second argument is its capacity.
  BatchControlSessionVelksdkImpl session(false, 200, deps_);
  session.startWithToken(groupOf({"P1", "P2"}, true), "room", "access");
  connectAll();
  session.subscribe(std::vector<std::string>{"P1"});
  FakeVelkFrame frame("P1", 8, 8, 81, 90, 240);
  ASSERT_TRUE(library().deliverFrame(library().handles().at(0), frame));  // converted though no sink wants it

  CountingSink sink;
  // The frame arrived at 1000 ms, so at 2500 it is exactly 1500 ms old, and the limit itself still
  // counts as fresh.
  nowMs_ = 2500;
  session.setVideoSink("P1", &sink);
  EXPECT_EQ(sink.frames(), 1) << "1500 ms old: replayed";
  session.setVideoSink("P1", &sink);
  EXPECT_EQ(sink.frames(), 1) << "the same sink again: nothing";
  // The sink is cleared so that the next call sets a new one. Otherwise the unchanged sink alone
  // would explain why nothing is replayed at 1501 ms.
  session.setVideoSink("P1", nullptr);
  nowMs_ = 2501;
  session.setVideoSink("P1", &sink);
  EXPECT_EQ(sink.frames(), 1) << "1501 ms old: not replayed";
  CountingSink hidden;
  session.setVideoSink("P2", &hidden);
  EXPECT_EQ(hidden.frames(), 0);
}

TEST_F(BatchVelkTest, StopsAndEmptyListsChangeTheStreamingSet) {
  BatchControlSessionVelksdkImpl session(false, 2, deps_);
  session.startWithToken(groupOf({"P1", "P2", "P3"}), "room", "access");
  connectAll();
  // With a capacity of 2 the list is cut after its first two entries, P3 and P1.
  session.subscribe(std::vector<std::string>{"P3", "P1", "P2", "P1"});
  auto switches = library().sessions().at(0).switches;
  ASSERT_EQ(switches.size(), 1u);
  EXPECT_EQ(switches[0], (std::vector<std::string>{"P3", "P1"})) << "at most the capacity, in request order";

  session.stop("P1");
  session.subscribe(std::vector<std::string>{"P3"});
  // The stop and the new subscription together add exactly one switch.
  EXPECT_EQ(library().sessions().at(0).switches.size(), 2u) << "the stop cleared the applied subscription";
  session.subscribe(std::vector<std::string>{});
  session.subscribe(std::vector<std::string>{});
  const auto calls = library().calls();
  // An empty set reaches the library as a null list. The second empty request equals what is
  // already applied, so it causes no call.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "switch 0 null"), 1) << "an empty set, once";
}

TEST_F(BatchVelkTest, StuckTracksAreRebound6SAfterASwitchAndNotAgainWithin15S) {
  BatchControlSessionVelksdkImpl session(false, 200, deps_);
  session.startWithToken(groupOf({"P1", "P2", "P3"}), "room", "access");
  connectAll();
  CountingSink sink;
  for (const char* pad : {"P1", "P2", "P3"}) session.setVideoSink(pad, &sink);
  session.subscribe(std::vector<std::string>{"P1", "P2", "P3"});  // switched at 1000 ms
  // Only P2 is to be treated as stuck. P4 is not in the group and the last entry names no pad, so
  // both must be ignored.
  const std::string report =
      R"({"tracks":[{"instance_id":"P2","cause":"waiting_keyframe"},{"instance_id":"P3","cause":"decode_fail",)"
      R"("frm_rx_delta":1},{"instance_id":"P4","cause":"waiting_keyframe"},{"cause":"waiting_keyframe"}]})";
  // Each call takes a new copy of the record, which the polling loop below depends on.
  auto switches = [&] { return library().sessions().at(0).switches; };

  nowMs_ = 6000;
  session.recoverStuckTracks(report);
  EXPECT_EQ(switches().size(), 1u) << "5 s after the switch: nothing";
  session.recoverStuckTracks("not json");
  session.recoverStuckTracks(R"({"other":[]})");
  EXPECT_EQ(switches().size(), 1u);

  // 7000 - 1000 reaches the 6 s limit. A rebind is two switches: one without the stuck pad, then
  // one with the full list again.
  nowMs_ = 7000;
  session.recoverStuckTracks(report);
  ASSERT_EQ(switches().size(), 2u);
  EXPECT_EQ(switches()[1], (std::vector<std::string>{"P1", "P3"})) << "P2 out; P3's one failure is not stuck";
  // The restoring switch comes later by itself, while the test's clock stands still, so it is
  // awaited in real time. The 20 s deadline only keeps a failure from hanging the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (switches().size() < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(switches().size(), 3u);
  EXPECT_EQ(switches()[2], (std::vector<std::string>{"P1", "P2", "P3"})) << "restored";

  // The pause counts from the rebind at 7000 ms: 20000 is 13 s later and too early, 22000 is
  // exactly 15 s later and allowed.
  nowMs_ = 20000;
  session.recoverStuckTracks(report);
  EXPECT_EQ(switches().size(), 3u) << "13 s after the last rebind: nothing";
  nowMs_ = 22000;
  session.recoverStuckTracks(report);
  EXPECT_EQ(switches().size(), 4u);
}

TEST_F(BatchVelkTest, NoSinkCallAfterStopAllReturns) {
  BatchControlSessionVelkPool pool(deps_);
  const auto pads = padsFrom(0, 8);
  pool.startWithToken(groupOf(pads), "room", "access");
  connectAll();
  pool.subscribe(pads);
  CountingSink sink;
  // All pads share one sink, so its count covers every delivery whichever pad it was for.
  for (const auto& pad : pads) pool.setVideoSink(pad, &sink);
  const auto handle = library().handles().at(0);

  std::atomic<bool> stopped{false};
  // -1 means that the count has not been taken yet, which keeps the decoder loop running until it
  // has.
  std::atomic<int> afterStop{-1};
  std::atomic<int> delivered{0};
  std::thread decoder([&] {
    std::vector<std::unique_ptr<FakeVelkFrame>> frames;
    for (const auto& pad : pads) frames.push_back(std::make_unique<FakeVelkFrame>(pad, 16, 16, 16, 128, 128));
    // The decoder goes on until more than 200 frames were delivered after the stop, so late
    // deliveries are really tried. The round limit ends the loop in any case.
    for (int round = 0; round < 100000 && !(stopped && afterStop >= 0 && delivered > 200); ++round) {
      library().deliverFrame(handle, *frames[round % frames.size()]);
      if (stopped) ++delivered;
    }
  });
  while (sink.frames() < 50) std::this_thread::yield();
  // The pool is stopped while the other thread is still delivering. The count is read as soon as
  // stopAll returns, and `stopped` is set after that, so any later sink call makes the final
  // comparison fail.
  pool.stopAll();
  afterStop = sink.frames();
  stopped = true;
  // Joining first makes sure that the late deliveries are over before the counts are compared.
  decoder.join();
  EXPECT_EQ(sink.frames(), afterStop.load());
  EXPECT_TRUE(library().sessions().at(0).destroyed);
  EXPECT_FALSE(pool.contains(pads[0]));
}

// One refused start: the group and credentials, how the fake library is to fail, and the one error
// expected, written as code and message.
struct ErrorCase {
  const char* name;
  std::vector<std::string> pads;
  const char* roomToken;
  const char* accessInfo;
  int initResult;
  bool createFails;
  std::string error;
};

TEST_F(BatchVelkTest, RefusedGroupsReportTheirCodes) {
  // A refused init passes on the library's own code, here 100011, while the other refusals report
  // -1.
  const ErrorCase cases[] = {
      {"no pads", {}, "room", "access", 0, false, "-1 invalid VELK token group"},
      {"no room token", {"P1"}, "", "access", 0, false, "-1 invalid VELK token group"},
      {"no access", {"P1"}, "room", "", 0, false, "-1 invalid VELK token group"},
      {"init refused", {"P1"}, "room", "access", 100011, false, "100011 VelkClient init failed"},
      {"create fails", {"P1"}, "room", "access", 0, true, "-1 create session failed"},
  };
  for (const auto& c : cases) {
    library().reset();
    library().setInitResult(c.initResult);
    library().setCreateFails(c.createFails);
    // Declared before the session, so it is destroyed after it and the session never holds a
    // dangling observer.
    RecordingBatchObserver observer;
    BatchControlSessionVelksdkImpl session(false, 200, deps_);
    session.setBatchControlObserver(&observer);
    session.startWithToken(groupOf(c.pads), c.roomToken, c.accessInfo);
    EXPECT_EQ(observer.errors(), std::vector<std::string>{c.error}) << c.name;
  }
  RecordingBatchObserver observer;
  BatchControlSessionVelksdkImpl session(false, 200, deps_);
  session.setBatchControlObserver(&observer);
  // The fake library is still set to fail creation from the last case, yet the error is about the
  // token, so the plain start is refused before a session is created.
  session.start(groupOf({"P1"}));
  EXPECT_EQ(observer.errors(), std::vector<std::string>{"-1 VELK token must be provided by MixedBatch"});
}

TEST_F(BatchVelkTest, TheSameGroupReusesTheSessionAndAClosedOneIsRebuilt) {
  BatchControlSessionVelksdkImpl session(false, 200, deps_);
  session.startWithToken(groupOf({"P1", "P2"}), "room", "access");
  connectAll();
  session.subscribe(std::vector<std::string>{"P1"});
  // The pads come in another order, but the set is the same, and that is what decides reuse.
  session.startWithToken(groupOf({"P2", "P1"}), "room", "access");
  EXPECT_EQ(library().sessions().size(), 1u) << "reused";
  EXPECT_EQ(library().initCount(), 1);

  library().emitEvent(library().handles().at(0), VELK_EVENT_STATE_CLOSED, "gone");
  drainApiThread();
  session.startWithToken(groupOf({"P1", "P2"}), "room", "access");
  auto sessions = library().sessions();
  ASSERT_EQ(sessions.size(), 2u) << "session unhealthy: rebuilt";
  EXPECT_TRUE(sessions[0].destroyed);
  EXPECT_TRUE(sessions[1].switches.empty()) << "the visible pad waits for the new connection";
  // Handle 0 belongs to the destroyed session. If its late event were taken for the new one, P1
  // would be switched on before the new session had connected.
  library().emitEvent(library().handles().at(0), VELK_EVENT_STATE_CONNECTED, "");
  drainApiThread();
  EXPECT_TRUE(library().sessions()[1].switches.empty()) << "an event of the old session is dropped";
  library().emitEvent(library().handles().at(1), VELK_EVENT_STATE_CONNECTED, "");
  drainApiThread();
  // P1 is sent without another subscribe call, so the visible set outlives the rebuild.
  EXPECT_EQ(library().sessions()[1].switches.at(0), std::vector<std::string>{"P1"});

  session.stop("P1");
  session.stop("P2");
  EXPECT_FALSE(session.contains("P2"));
  EXPECT_FALSE(library().sessions()[1].destroyed) << "kept for reuse";
}

TEST_F(BatchVelkTest, ASessionOutlivingItsApiThreadStillReleasesTheLibrarySession) {
  auto session = std::make_unique<BatchControlSessionVelksdkImpl>(false, 200, deps_);
  session->startWithToken(groupOf({"P1"}), "room", "access");
  // With the thread gone, the destructor cannot rely on a posted task to release the library
  // session and its observers. TearDown stops the thread a second time, which must do no harm.
  apiThread_.stop();
  session.reset();
  const auto sessions = library().sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_TRUE(sessions[0].destroyed);
  EXPECT_FALSE(sessions[0].hasObserver || sessions[0].hasFrameObserver);
}

TEST_F(BatchVelkTest, TheRouteStartsThePoolWithTheGroupsCredential) {
  VelkPoolRoute route(deps_);
  RecordingBatchObserver observer;
  route.setBatchControlObserver(&observer);
  BatchRtcTokenGroup group;
  group.roomToken = "room-token";
  group.accessInfo = "access-info";
  route.startWithToken(groupOf({"P1", "P2"}), group);
  EXPECT_TRUE(route.contains("P1"));
  const auto calls = library().calls();
  // The recorded call shows that both parts of the group's credential reach the library's init
  // unchanged.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "init token=room-token access=access-info sdkType=1"),
            calls.end());
  route.stop(std::vector<std::string>{"P1", "P2"});
  EXPECT_FALSE(route.contains("P2"));
  route.start(groupOf({"P3"}));
  // The observer set on the route receives the errors from below it. Exactly one is expected, so
  // the earlier start with a token reported none.
  EXPECT_EQ(observer.errors(), std::vector<std::string>{"-1 VELK token must be provided by MixedBatch"});
}

}  // namespace
}  // namespace corvane
