#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include <json/reader.h>

#include "../../support/capturing_logger.h"
#include "core/datachannel/ack_message_sender.h"
#include "core/datachannel/send_callback_manager.h"

namespace velksdk {
namespace {

// Time moves only when a test changes it or SleepMs is called, which adds to the clock instead of
// sleeping. Nothing is locked, so it belongs on one thread.
class ManualClock : public IClock {
 public:
  void SleepMs(int ms) override { now_ += ms; }
  int64_t NowMs() override { return now_; }
  int64_t now_ = 1000;
};

// Delayed tasks run when the test moves the clock past their time.
class ManualTimer {
 public:
  explicit ManualTimer(std::shared_ptr<ManualClock> clock) : clock_(std::move(clock)) {}
  // Keeps each task with its due time and also notes the requested delay. At clock 1000 a delay of
  // 5000 is due at 6000. The returned function captures this object, so the timer has to outlive
  // its use.
  SendCallbackManager::DelayedPoster Poster() {
    return [this](std::function<void()> task, int delayMs) {
      tasks_.push_back({clock_->now_ + delayMs, std::move(task)});
      delays.push_back(delayMs);
      return true;
    };
  }
  // Moves the clock first, then runs what has come due in posting order. A task must not post
  // another one from here, because growing the vector would invalidate the running loop.
  void Advance(int64_t ms) {
    clock_->now_ += ms;
    for (auto& t : tasks_) {
      if (t.task && t.due <= clock_->now_) {
        // The task is taken out and its slot cleared before the call, so it runs once and whatever
        // it captured is released when this block ends.
        auto task = std::move(t.task);
        t.task = nullptr;
        task();
      }
    }
  }
  std::vector<int> delays;

 private:
  struct Due {
    int64_t due;
    std::function<void()> task;
  };
  std::shared_ptr<ManualClock> clock_;
  std::vector<Due> tasks_;
};

struct Event {
  std::string kind, request, response, instance;
  int received = 0, expected = 0;
};

// Records each call as an event. The list is locked because the threaded tests read it on one
// thread while callbacks arrive on another.
class RecordingCallback : public SendCallback {
 public:
  bool OnPartialResponse(const std::string& request, const std::string& response,
                         const std::string& instanceId, int received, int expected) override {
    Add({"partial", request, response, instanceId, received, expected});
    return keep_waiting;
  }
  void OnResponse(const std::string& request, const std::string& response) override {
    Add({"response", request, response, "", 0, 0});
  }
  void OnTimeout(const std::string& request) override { Add({"timeout", request, "", "", 0, 0}); }

  // Returns a copy made under the lock, so the caller can inspect it while more events arrive.
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  // The count is tested under the lock before sleeping, so events recorded before the call are
  // seen too. Returns false if the bound passes first.
  bool WaitFor(size_t count, std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return events_.size() >= count; });
  }
  // Returned from each partial response. False asks the manager to finish with the answer it has
  // just received.
  bool keep_waiting = true;

 private:
  void Add(Event e) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(e));
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

// Builds an answer such as {"code":"a"}, which comes back as compact text in OnResponse and shows
// which answer was used.
Json::Value Data(const char* text) {
  Json::Value value(Json::objectValue);
  value["code"] = text;
  return value;
}

class AckMessagesTest : public ::testing::Test {
 protected:
  // The manager is built first because the sender is handed it. The send function stores "label
  // text" and returns send_ok_, so a test can make sending fail; the last argument collects the
  // reported answer delays.
  void SetUp() override {
    logger_ = test::CapturingLogger::Install(0);
    callbacks_ = std::make_shared<SendCallbackManager>("s1", timer_.Poster(), clock_);
    sender_ = std::make_unique<AckMessageSender>(
        "s1", callbacks_,
        [this](const std::string& label, const std::string& text) {
          sent_.push_back(label + " " + text);
          return send_ok_;
        },
        [this](int64_t delay) { delays_.push_back(delay); });
  }
  void TearDown() override { LogUtils::SetLogger(nullptr); }

  std::shared_ptr<test::CapturingLogger> logger_;
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  // Initialised from clock_, so it has to stay declared after it.
  ManualTimer timer_{clock_};
  std::shared_ptr<SendCallbackManager> callbacks_;
  std::unique_ptr<AckMessageSender> sender_;
  std::vector<std::string> sent_;
  std::vector<int64_t> delays_;
  bool send_ok_ = true;
};

// The first text is not JSON and uses up no number, so the next message gets 10000. The failed
// send still takes 10001, and the one after it 10002. An empty instance list leaves "user_list"
// out, and a null callback is accepted.
TEST_F(AckMessagesTest, EnvelopesCountFromTenThousandAlsoPastFailuresButNotPastBadText) {
  EXPECT_FALSE(sender_->SendAckMessage("abc"));
  EXPECT_TRUE(sender_->SendAckMessage(R"({"type":"keys_clean"})"));
  send_ok_ = false;
  EXPECT_FALSE(sender_->SendAckMessage(R"({"type":"x"})", {"a", "b", "c"}));
  send_ok_ = true;
  EXPECT_TRUE(sender_->SendAckMessageWithCallback(R"({"type":"y"})", nullptr, 1, {}));
  EXPECT_EQ(sent_, (std::vector<std::string>{
                       R"(ack {"data":{"type":"keys_clean"},"seq":10000})",
                       R"(ack {"data":{"type":"x"},"seq":10001,"user_list":["a","b","c"]})",
                       R"(ack {"data":{"type":"y"},"seq":10002})"}));
  // Rejected text must not be copied into the log.
  EXPECT_FALSE(logger_->AnyContains("abc"));
}

// Three expected answers give three partial events and then one final response. The repeated
// answer from "a" and the late one from "d" are refused and add neither an event nor a delay.
TEST_F(AckMessagesTest, ThreeAnswersArePartialThenFinalWithTheLastAnswer) {
  auto callback = std::make_shared<RecordingCallback>();
  ASSERT_TRUE(sender_->SendAckMessageWithCallback(R"({"type":"game_op"})", callback, 3,
                                                  {"a", "b", "c"}));
  clock_->now_ += 40;
  EXPECT_TRUE(sender_->ProcessSendCallback(10000, "a", Data("a")));
  EXPECT_FALSE(sender_->ProcessSendCallback(10000, "a", Data("again")));
  clock_->now_ += 10;
  EXPECT_TRUE(sender_->ProcessSendCallback(10000, "b", Data("b")));
  EXPECT_TRUE(sender_->ProcessSendCallback(10000, "c", Data("c")));
  EXPECT_FALSE(sender_->ProcessSendCallback(10000, "d", Data("late")));
  const auto events = callback->Events();
  ASSERT_EQ(events.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].kind, "partial");
    EXPECT_EQ(events[i].received, i + 1);
    EXPECT_EQ(events[i].expected, 3);
    EXPECT_EQ(events[i].request, R"({"type":"game_op"})");
  }
  EXPECT_EQ(events[3].kind, "response");
  EXPECT_EQ(events[3].response, R"({"code":"c"})");
  // Delays are measured from the send: "a" answers after 40 ms, then "b" and "c" after 40 + 10 =
  // 50 ms.
  EXPECT_EQ(delays_, (std::vector<int64_t>{40, 50, 50}));
  EXPECT_TRUE(logger_->AnyContains("ProcessResponse - duplicate response from instance: a"));
  EXPECT_EQ(callbacks_->PendingCount(), 0u);
  // Goes past the five-second limit to show that the timeout of a completed message adds no event.
  timer_.Advance(10000);
  EXPECT_EQ(callback->Events().size(), 4u);
}

TEST_F(AckMessagesTest, EarlyEndAndSingleAnswers) {
  auto early = std::make_shared<RecordingCallback>();
  early->keep_waiting = false;
  sender_->SendAckMessageWithCallback(R"({"n":1})", early, 3, {"a", "b", "c"});
  EXPECT_TRUE(sender_->ProcessSendCallback(10000, "a", Data("a")));
  // The callback ended the wait after "a", so nothing is left under 10000 for "b" to match.
  EXPECT_FALSE(sender_->ProcessSendCallback(10000, "b", Data("b")));
  ASSERT_EQ(early->Events().size(), 2u);
  EXPECT_EQ(early->Events()[1].kind, "response");
  EXPECT_EQ(early->Events()[1].response, R"({"code":"a"})");

  // Expecting one answer or zero behaves alike: the first answer goes straight to OnResponse with
  // no partial event before it.
  for (int expected : {1, 0}) {
    auto single = std::make_shared<RecordingCallback>();
    sender_->SendAckMessageWithCallback(R"({"n":2})", single, expected, {});
    // The message above took 10000, so the two rounds use 10001 and 10002.
    const int64_t seq = expected == 1 ? 10001 : 10002;
    EXPECT_TRUE(sender_->ProcessSendCallback(seq, "", Data("x")));
    ASSERT_EQ(single->Events().size(), 1u) << expected;
    EXPECT_EQ(single->Events()[0].kind, "response");
  }
}

TEST_F(AckMessagesTest, UnansweredMessageTimesOutAfterFiveSeconds) {
  auto callback = std::make_shared<RecordingCallback>();
  sender_->SendAckMessageWithCallback(R"({"type":"t"})", callback, 2, {"a", "b"});
  EXPECT_TRUE(sender_->ProcessSendCallback(10000, "a", Data("a")));
  // A single delay is on record even after the first answer, so a partial answer does not restart
  // the timeout.
  ASSERT_EQ(timer_.delays, std::vector<int>{5000});
  // Sent at 1000, the message is due at 6000. This step reaches 5999, where only the partial event
  // exists, and the next millisecond triggers the timeout.
  timer_.Advance(4999);
  EXPECT_EQ(callback->Events().size(), 1u);
  timer_.Advance(1);
  ASSERT_EQ(callback->Events().size(), 2u);
  EXPECT_EQ(callback->Events()[1].kind, "timeout");
  EXPECT_EQ(callback->Events()[1].request, R"({"type":"t"})");
  EXPECT_TRUE(logger_->AnyContains("Callback timeout - seq: 10000"));
  // The timeout removed the entry, so an answer that comes later finds no callback.
  EXPECT_FALSE(sender_->ProcessSendCallback(10000, "b", Data("b")));
  EXPECT_TRUE(logger_->AnyContains("ProcessResponse - callback not found for seq: 10000"));
}

// When the send fails, the false return is the caller's only notice. The callback must not stay
// registered, or it would also get a timeout later.
TEST_F(AckMessagesTest, FailedSendLeavesNothingPending) {
  auto callback = std::make_shared<RecordingCallback>();
  send_ok_ = false;
  EXPECT_FALSE(sender_->SendAckMessageWithCallback(R"({"type":"t"})", callback, 1, {}));
  EXPECT_EQ(callbacks_->PendingCount(), 0u);
  timer_.Advance(6000);
  EXPECT_TRUE(callback->Events().empty());
}

TEST_F(AckMessagesTest, DestroyedManagerCallsNothingAndItsTimeoutsDoNothing) {
  auto first = std::make_shared<RecordingCallback>();
  auto second = std::make_shared<RecordingCallback>();
  sender_->SendAckMessageWithCallback(R"({"n":1})", first, 1, {});
  sender_->SendAckMessageWithCallback(R"({"n":2})", second, 1, {});
  // Sender and fixture both received the manager, so both let go of it before its destructor
  // message is expected.
  sender_.reset();
  callbacks_.reset();
  EXPECT_TRUE(logger_->AnyContains("~SendCallbackManager - cleaning up 2 pending callbacks"));
  // The posted tasks are still in the timer although the manager is gone. They must neither keep
  // it alive nor touch it when they run.
  timer_.Advance(6000);
  EXPECT_TRUE(first->Events().empty());
  EXPECT_TRUE(second->Events().empty());
}

// The caller's last reference ends with the inner scope, so the pending registration has to keep
// the callback alive. Once the timeout has run, nothing may hold it any longer.
TEST_F(AckMessagesTest, DroppedCallbackStaysAliveUntilItsTimeout) {
  std::weak_ptr<RecordingCallback> weak;
  {
    auto callback = std::make_shared<RecordingCallback>();
    weak = callback;
    sender_->SendAckMessageWithCallback(R"({"n":1})", callback, 1, {});
  }
  EXPECT_FALSE(weak.expired());
  timer_.Advance(5000);
  EXPECT_TRUE(weak.expired());
}

// Registers straight with the manager, without a sender, and waits in real time, so this test
// takes about five seconds.
TEST(AckTimeoutOnThreadTest, TimeoutRunsOnTheTimerThreadNoEarlierThanFiveSeconds) {
  auto logger = test::CapturingLogger::Install(2);
  rtc::TaskThread timer("velk_ack_timer");
  timer.start();
  auto manager = std::make_shared<SendCallbackManager>("s1", &timer);
  auto callback = std::make_shared<RecordingCallback>();
  const auto start = std::chrono::steady_clock::now();
  manager->AddCallback(10000, Json::Value(Json::objectValue), callback, 1);
  ASSERT_TRUE(callback->WaitFor(1, std::chrono::seconds(60)));
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
  EXPECT_EQ(callback->Events()[0].kind, "timeout");
  // The lower bound leaves 250 ms of tolerance below the nominal 5000 ms.
  EXPECT_GE(elapsed, 4750);
  RecordProperty("timeout_ms", static_cast<int>(elapsed));
  timer.stop();
  LogUtils::SetLogger(nullptr);
}

}  // namespace
}  // namespace velksdk

namespace velksdk {
namespace {

// Registration on one thread while answers arrive on another, in shuffled order.
TEST(AckConcurrencyTest, FiveHundredMessagesAnsweredFromAnotherThreadCompleteOnceEach) {
  auto logger = test::CapturingLogger::Install(3);
  rtc::TaskThread worker("velk_ack_worker");
  rtc::TaskThread signaling("velk_ack_signaling");
  worker.start();
  signaling.start();
  auto callbacks = std::make_shared<SendCallbackManager>("s1", &worker);
  // Guards the list of sent numbers, which the send function fills on the worker while the
  // answering thread empties it.
  std::mutex sentMutex;
  std::vector<int64_t> sent;
  AckMessageSender sender(
      "s1", callbacks,
      [&](const std::string&, const std::string& text) {
        // Reads the number back from the outgoing text, as a receiver would. From the moment it is
        // in the list an answer can arrive, even before the send call returns, so the callback
        // must already be registered by then.
        Json::Value envelope;
        std::istringstream in(text);
        Json::parseFromStream(Json::CharReaderBuilder(), in, &envelope, nullptr);
        std::lock_guard<std::mutex> lock(sentMutex);
        sent.push_back(envelope["seq"].asInt64());
        return true;
      },
      nullptr);
  auto callback = std::make_shared<RecordingCallback>();
  constexpr int kCount = 500;
  std::mt19937 random(3);
  std::thread answering([&] {
    // Counts numbers answered, whatever ProcessSendCallback returned. Lost answers therefore show
    // up in the checks at the end, not as an endless loop here.
    for (int answered = 0; answered < kCount;) {
      std::vector<int64_t> batch;
      {
        std::lock_guard<std::mutex> lock(sentMutex);
        // Swapping takes the whole list at once and keeps the lock short, so shuffling and
        // answering do not hold up the sender.
        batch.swap(sent);
      }
      std::shuffle(batch.begin(), batch.end(), random);
      for (int64_t seq : batch) {
        signaling.blockingCall([&] { sender.ProcessSendCallback(seq, "i1", Data("ok")); });
        ++answered;
      }
      if (batch.empty()) std::this_thread::yield();
    }
  });
  for (int i = 0; i < kCount; ++i) {
    // Blocks until the worker has run the call, which keeps the captured references valid.
    worker.blockingCall([&] { sender.SendAckMessageWithCallback(R"({"n":1})", callback, 1, {}); });
  }
  answering.join();
  ASSERT_TRUE(callback->WaitFor(kCount, std::chrono::seconds(30)));
  int responses = 0;
  // Counts responses only, because a timeout would also be an event and could satisfy the wait
  // above.
  for (const auto& e : callback->Events()) responses += e.kind == "response";
  EXPECT_EQ(responses, kCount);
  EXPECT_EQ(callbacks->PendingCount(), 0u);
  signaling.stop();
  worker.stop();
  LogUtils::SetLogger(nullptr);
}

}  // namespace
}  // namespace velksdk
