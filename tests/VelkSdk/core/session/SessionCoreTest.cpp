#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "TestPeer.h"
#include "VelkEmulator.h"
#include "core/session/session_core.h"
#include "rtc/TaskThread.h"

namespace velksdk::test {
namespace {

// The application's side: every event in order.
class RecordingSessionObserver : public Session::Observer {
 public:
  void onEvent(Session::Event event, const char* data) override {
    waiter_.update([&] { events_.push_back({event, data ? data : ""}); });
  }
  void onInstanceEvent(const char*, Session::Event, const char*) override {}

  int Count(Session::Event event) {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return CountLocked(event);
  }
  bool WaitCount(Session::Event event, int count, int ms) {
    return waiter_.waitFor([&] { return CountLocked(event) >= count; }, ms);
  }
  std::string LastData(Session::Event event) {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    for (auto it = events_.rbegin(); it != events_.rend(); ++it)
      if (it->first == event) return it->second;
    return {};
  }

 private:
  int CountLocked(Session::Event event) const {
    int n = 0;
    for (const auto& e : events_) n += e.first == event;
    return n;
  }
  rtc::test::Waiter waiter_;
  std::vector<std::pair<Session::Event, std::string>> events_;
};

// One session core on its own worker thread, as the session interface runs it.
class CoreHarness {
 public:
  explicit CoreHarness(std::optional<VelkSessionConfig> config = std::nullopt)
      : worker_("VelkWorker_test"), observer(std::make_shared<RecordingSessionObserver>()) {
    worker_.start();
    worker_.blockingCall([&] {
      core_ = std::make_shared<SessionCore>("test", config, &worker_);
      core_->Init();
      core_->SetObserver(observer);
    });
  }
  ~CoreHarness() {
    worker_.blockingCall([&] {
      core_->SetObserver(nullptr);
      core_->Stop("SessionCore destroyed");
      core_.reset();
    });
    worker_.stop();
  }
  template <class F>
  auto On(F&& f) {
    return worker_.blockingCall([&] { return f(*core_); });
  }
  void Access(int type, std::vector<std::string> ids) {
    On([&](SessionCore& core) {
      auto params = std::make_unique<AccessParams>(type, ids, ids.empty() ? "token" : "token-" + ids[0]);
      params->address = VelkEmulator::Shared().Address("velkHttp");
      for (const auto& id : ids) params->token_infos.push_back({"token-" + id, id});
      core.Access(std::move(params));
    });
  }

 private:
  rtc::TaskThread worker_;
  std::shared_ptr<SessionCore> core_;

 public:
  std::shared_ptr<RecordingSessionObserver> observer;
};

TEST(SessionCoreDelayTest, ReconnectDelaysStayInTheirBands) {
  struct Case {
    int attempt;
    int base;
    int low;
    int high;
  } cases[] = {
      {1, 500, 400, 600}, {2, 500, 800, 1200}, {3, 500, 1600, 2400}, {4, 500, 1600, 2400},
      {1, 100, 200, 200},  // below the floor
      {3, 1000, 3000, 3000},  // above the ceiling
  };
  for (const auto& c : cases) {
    for (uint32_t draw : {0u, 1u, 99u, 12345u, 0xffffffffu}) {
      const int delay = SessionCore::CalculateReconnectDelay(c.attempt, c.base, draw);
      EXPECT_GE(delay, c.low) << "attempt " << c.attempt << " draw " << draw;
      EXPECT_LE(delay, c.high) << "attempt " << c.attempt << " draw " << draw;
    }
  }
  // Both ends of the jitter are reachable.
  EXPECT_EQ(SessionCore::CalculateReconnectDelay(1, 500, 0), 400);
  EXPECT_EQ(SessionCore::CalculateReconnectDelay(1, 500, 200), 600);
}

TEST(SessionCoreEventTest, EventNamesCoverTheTable) {
  EXPECT_STREQ(EventName(Session::STATE_INITED), "STATE_INITED");
  EXPECT_STREQ(EventName(Session::CLIENT_STATS), "CLIENT_STATS");
  EXPECT_STREQ(EventName(Session::SERVER_STREAMING_STARTED), "SERVER_STREAMING_STARTED");
  EXPECT_STREQ(EventName(Session::SERVER_MESSAGE), "SERVER_MESSAGE");
  EXPECT_STREQ(EventName(31), "UNKNOWN_EVENT");
  EXPECT_STREQ(EventName(-1), "UNKNOWN_EVENT");
}

class SessionCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
    ASSERT_TRUE(VelkEmulator::Shared().Ready()) << VelkEmulator::Shared().Problem();
  }
};

TEST_F(SessionCoreTest, StopIsFinalAndRaisesClosedOnce) {
  CoreHarness harness;
  harness.On([](SessionCore& core) {
    core.Stop("first");
    core.Stop("second");
  });
  EXPECT_EQ(harness.observer->Count(Session::STATE_CLOSED), 1);
  EXPECT_EQ(harness.observer->LastData(Session::STATE_CLOSED), "first");
  EXPECT_EQ(harness.On([](SessionCore& core) { return core.GetState(); }), SessionCore::CLOSED);
  // A server session after the stop is rejected and changes nothing.
  harness.On([](SessionCore& core) { core.Start("e30="); });
  EXPECT_EQ(harness.observer->Count(Session::STATE_CLOSED), 1);
}

TEST_F(SessionCoreTest, StartBeforeAnyOfferIsRejected) {
  CoreHarness harness;
  harness.On([](SessionCore& core) { core.Start("e30="); });
  EXPECT_EQ(harness.On([](SessionCore& core) { return core.GetState(); }), SessionCore::INIT);
  EXPECT_EQ(harness.observer->Count(Session::STATE_CLOSED), 0);
}

TEST_F(SessionCoreTest, RefusedAccessClosesTheSessionWithTheReason) {
  const std::string instance = "core-busy-1";
  Json::Value busy;
  busy["busy"] = true;
  VelkEmulator::Shared().Control("PUT", "/velk/instances/" + instance, busy);
  CoreHarness harness;
  harness.Access(SINGLE, {instance});
  ASSERT_TRUE(harness.observer->WaitCount(Session::STATE_CLOSED, 1, 30000));
  EXPECT_EQ(harness.observer->LastData(Session::STATE_CLOSED).rfind("Failed to connect: ", 0), 0u);
  EXPECT_EQ(harness.observer->Count(Session::STATE_CONNECTED), 0);
  busy["busy"] = false;
  VelkEmulator::Shared().Control("PUT", "/velk/instances/" + instance, busy);
}

TEST_F(SessionCoreTest, GroupAccessWithoutInstancesEndsWithoutConnecting) {
  CoreHarness harness;
  harness.Access(GROUP, {});
  ASSERT_TRUE(harness.observer->WaitCount(Session::STATE_CLOSED, 1, 30000));
  EXPECT_EQ(harness.observer->Count(Session::STATE_CONNECTED), 0);
}

TEST_F(SessionCoreTest, ConnectsOnceAndStreamingStartsFromRealVideo) {
  CoreHarness harness;
  harness.Access(SINGLE, {"core-single-1"});
  ASSERT_TRUE(harness.observer->WaitCount(Session::STATE_CONNECTED, 1, 30000));
  ASSERT_TRUE(harness.observer->WaitCount(Session::SERVER_STREAMING_STARTED, 1, 30000));
  EXPECT_EQ(harness.observer->Count(Session::STATE_CONNECTED), 1);
  EXPECT_EQ(harness.observer->Count(Session::SERVER_STREAMING_STARTED), 1);
  EXPECT_NE(harness.observer->LastData(Session::SERVER_STREAMING_STARTED).find("core-single-1"),
            std::string::npos);
}

}  // namespace
}  // namespace velksdk::test
