/*
 * Checks what holds when a phone client is stopped, deleted or stripped of its sink and observer
 * while other threads are at work. The tests set the caller's thread against the signalling
 * thread, HTTP replies and session callbacks, then ask the scripted session which calls it saw and
 * whether it still has a sink or observer. A client handed to destroyDeferred may be deleted after
 * the call returns, so those tests wait for the live client counts to fall to zero.
 */
#include "support/ClientTest.h"

#include "corvane/Diagnostics.h"

#include <rtc/TaskThread.h>

#include <thread>

using namespace corvane;
using namespace corvane::fakes;

namespace {

class PhoneClientLifecycle : public ClientTest {
 protected:
  // Polls in real time, not on the rig's manual clock, until both the diagnostics counter and the
  // client's own count are zero. It returns false once the limit passes, so callers have to assert
  // the result. A client left in client_ would keep it from succeeding.
  static bool waitForNoLiveClients(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (diagnostics::resourceCounters(diagnostics::RtcResource::PhoneClient).live == 0 &&
          PhoneClientImpl::liveClients() == 0)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polling interval
    }
    return false;
  }
};

struct NullSink : VideoRenderSink {
  void onFrame(std::shared_ptr<VideoFrame>&) override {}
};

TEST_F(PhoneClientLifecycle, SinkReachesTheSessionBeforeSetVideoSinkReturns) {
  auto session = startSession("PC0001", "uid-s");
  ASSERT_NE(session, nullptr);
  NullSink sink;
  client().setVideoSink(&sink);
  EXPECT_EQ(session->sink(), &sink);
  // On the signalling thread it does not wait (it would wait for itself).
  rig_->signaling()->blockingCall([&] { client_->setVideoSink(nullptr); });
  EXPECT_EQ(session->sink(), nullptr);
  // A session made later gets the sink as it is wired.
  client().setVideoSink(&sink);
  // The client keeps the sink across stop, so the second session, index 1, gets it without another
  // setVideoSink.
  client().stop();
  auto next = startSession("PC0001", "uid-t", 1);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->sink(), &sink);
}

TEST_F(PhoneClientLifecycle, StopByStreamType) {
  struct Case {
    const char* pad;
    bool stoppedOnReturn;  // types 1 to 3 stop on the signalling thread and wait
  };
  const Case cases[] = {{"PC0001", true}, {"PC0003", true}, {"PC0004", false}};
  size_t made = 0;
  for (const auto& c : cases) {
    client_.reset();
    // One rig serves all three cases, so made is the index of the next session.
    auto session = startSession(c.pad, "uid-stop", made++);
    ASSERT_NE(session, nullptr);
    NullSink sink;
    client().setVideoSink(&sink);
    client().setSessionObserver(nullptr);
    client().stop();
    EXPECT_EQ(session->sink(), nullptr) << c.pad;
    // For type 4 only the detaching is complete on return; the stop call itself may come later, so
    // the test waits for it.
    if (c.stoppedOnReturn) {
      EXPECT_TRUE(session->called("stop")) << c.pad;
    } else {
      EXPECT_EQ(session->observer(), nullptr) << c.pad;
      EXPECT_TRUE(session->waitForCall("stop")) << c.pad;
    }
    EXPECT_EQ(client().getStreamType(), session->getEngineType()) << "stop keeps the stream type";
    // A session that still has its observer after stop can report late. The event may enter the
    // client but must not come out at the program's observer.
    if (auto* observer = session->observer()) observer->onConnected();  // reaches nobody now
    rig_->drain();
    EXPECT_TRUE(rig_->observer.events().empty()) << c.pad;
  }
}

// Once setSessionObserver(nullptr) returns, the caller may destroy its observer, so no callback
// may begin after that. One thread sends events without pause while this one clears the observer.
TEST_F(PhoneClientLifecycle, NoCallbackReachesAnObserverOnceItIsCleared) {
  auto session = startSession("PC0001", "uid-o");
  ASSERT_NE(session, nullptr);
  std::atomic<bool> cleared{false};
  std::atomic<int> late{0};
  struct Counting : RecordingObserver {
    std::atomic<bool>* cleared;
    std::atomic<int>* late;
    void onClipboardMessage(const std::string&) override {
      if (cleared->load()) ++*late;
      std::this_thread::yield();
    }
  } counting;
  counting.cleared = &cleared;
  counting.late = &late;
  client().setSessionObserver(&counting);
  std::atomic<bool> run{true};
  std::thread events([&] {
    while (run) session->observer()->onClipboardMessage("x");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let events flow while clearing
  client().setSessionObserver(nullptr);
  // Set only after the clearing call has returned, so a callback that sees it true has run too
  // late. The sleep that follows gives such a callback time to appear.
  cleared = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  run = false;
  events.join();
  EXPECT_EQ(late.load(), 0);
}

TEST_F(PhoneClientLifecycle, DestroyDeferredDeletesAfterTheQueuedWork) {
  auto session = startSession("PC0004", "uid-d");
  ASSERT_NE(session, nullptr);
  // destroyDeferred sees to the deletion, so the fixture gives up ownership first; otherwise the
  // client would be deleted twice. After that call raw must not be used.
  PhoneClientImpl* raw = client_.release();
  raw->sendKeyCode(1);
  raw->setSessionObserver(nullptr);
  raw->destroyDeferred();  // the key goes out first, then the client stops as it is deleted
  ASSERT_TRUE(waitForNoLiveClients());
  EXPECT_TRUE(session->waitForCall("stop"));
  EXPECT_EQ(session->messages(), std::vector<std::string>{"{\"keyCode\":1,\"touchType\":\"keystroke\"}\n"});
  // Timer work of the deleted client does nothing.
  rig_->time.advance(10000);
  rig_->drain();
}

TEST_F(PhoneClientLifecycle, DeletingWithAReplyInFlightDropsTheReply) {
  Json::Value slow = tokenFault("PC0001");
  slow["delayMs"] = 300;
  emulator_->addFault(slow);
  start("PC0001", "uid-x");
  // Once the emulator has logged the request, the reply is still up to 300 ms away, so the
  // deletion falls between the two.
  emulator_->waitForJournal("kind=http&path=/rtc/open/room/applyToken", [](const Json::Value& e) { return e.size() >= 1; });
  client_.reset();
  ASSERT_TRUE(rig_->waitForHttpIdle());
  EXPECT_TRUE(rig_->sessions().empty());
  EXPECT_TRUE(rig_->observer.events().empty());
}

TEST_F(PhoneClientLifecycle, ThousandCyclesWithRepliesInFlight) {
  const char* const pads[] = {"PC0004", "PC0001", "PC0002", "PC0003", "PC0007"};
  constexpr int kCycles = 1000;
  for (int i = 0; i < kCycles; ++i) {
    // Taken from the rig and not through client(), because a client left in the fixture would keep
    // the live count above zero.
    auto* client = rig_->makeClient().release();
    client->setSessionObserver(&rig_->observer);
    PhoneConfig config = rig_->config(pads[i % 5], "uid-" + std::to_string(i));
    client->start(config);
    client->sendKeyCode(i);
    client->sendTouchEvent(0, 1, 1, 10, 10);
    // The steps 3, 7 and 11 share no factor with the five pads, so the variants move across stream
    // types. For i = 21 the pad is PC0001 (21 % 5 = 1), with a second attempt and with the replies
    // awaited before the stop.
    if (i % 3 == 0) client->start(config);  // a second attempt in flight too
    if (i % 7 == 0) {
      ASSERT_TRUE(rig_->waitForHttpIdle());  // the reply arrives before the stop
    }
    if (i % 11 == 0) rig_->time.advance(5000);  // watchdogs fire for some
    client->setVideoSink(nullptr);
    client->setSessionObserver(nullptr);
    client->stop();
    client->destroyDeferred();
  }
  ASSERT_TRUE(rig_->waitForHttpIdle(std::chrono::seconds(120)));
  ASSERT_TRUE(waitForNoLiveClients());
  const auto counters = diagnostics::resourceCounters(diagnostics::RtcResource::PhoneClient);
  EXPECT_EQ(counters.live, 0u);
  // The counters are not tied to this rig, so the number created is checked only as a lower bound.
  EXPECT_GE(counters.created, static_cast<uint64_t>(kCycles));
  EXPECT_EQ(counters.unmatched, 0u);
  for (const auto& session : rig_->sessions()) {
    EXPECT_EQ(session->sink(), nullptr) << "every session lost the sink";
    if (session->getEngineType() == 4) {
      EXPECT_EQ(session->observer(), nullptr) << "a Vorn leg is detached";
    }
    EXPECT_TRUE(session->waitForCall("stop")) << "every session was stopped";
  }
}

}  // namespace

namespace {

TEST_F(PhoneClientLifecycle, StopWhileTheSessionIsBeingMadeLeavesNoSession) {
  // A Vorn stop runs on the caller's thread; here it lands while the signalling
  // thread is making the session for the reply.
  PhoneClientImpl* raw = &client();
  // The hook runs on the signalling thread and blocks it until stop returns. That works only for a
  // stop that does not wait for this thread: with types 1 to 3 the two would wait for each other
  // forever.
  rig_->prepare = [raw](ScriptedSession&) { std::thread([raw] { raw->stop(); }).join(); };
  auto session = startSession("PC0004", "uid-race");
  // The rig lists the session although the client never takes it up. The client has to notice the
  // stop after the session is made, and stop it without wiring it.
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(session->waitForCall("stop"));
  EXPECT_FALSE(session->called("start")) << "never wired";
  EXPECT_EQ(session->observer(), nullptr);
  client().sendKeyCode(5);
  rig_->drain();
  EXPECT_EQ(client().queuedMessages(), 1u) << "the client holds no session";
  EXPECT_TRUE(session->messages().empty());
}

}  // namespace
