/*
 * Runs the whole client against a scripted session, an emulated server and a clock moved by hand.
 * A test starts a session, raises events on the observer the client gave it, and then looks at two
 * outputs: the events the program receives and the monitor reports the server has recorded. Both
 * may arrive on other threads, so the tests wait for them before checking, and wait for the HTTP
 * client to be idle before claiming that nothing was sent. Timeouts are reached by advancing the
 * clock, which makes limits exact to the millisecond.
 */
#include "support/ClientTest.h"

#include <thread>

using namespace corvane;
using namespace corvane::fakes;

namespace {

class PhoneClientEvents : public ClientTest {
 protected:
  // The reports of a pad once the HTTP client has sent everything.
  Json::Value settledReports(const std::string& pad) {
    // Without this wait an empty journal could just mean that a report is still on its way.
    EXPECT_TRUE(rig_->waitForHttpIdle());
    return emulator_->journal("kind=rtcMonitor&padCode=" + pad);
  }
};

TEST_F(PhoneClientEvents, FirstFrameAfterOneSecondGivesOneSuccessReport) {
  auto session = startSession("PC0001", "uid-ff");
  ASSERT_NE(session, nullptr);
  // The clock moves only here, so the difference between the two times in the report is exactly
  // 1200.
  rig_->time.advance(1200);
  session->observer()->onFirstVideoFrame();
  ASSERT_TRUE(rig_->observer.waitFor("onFirstVideoFrameForAttempt uid-ff 1"));
  auto reports = waitForReports("PC0001", 1);
  ASSERT_EQ(reports.size(), 1u);
  const Json::Value& report = reports[0]["report"];
  EXPECT_EQ(report["result"].asInt(), 1);
  EXPECT_EQ(report["eventKey"].asString(), "FirstFrame");
  EXPECT_EQ(report["sdkTerminal"].asString(), "pc");
  EXPECT_EQ(report["streamType"].asInt(), 1);
  EXPECT_EQ(report["judgeTime"].asInt64() - report["joinRoomTime"].asInt64(), 1200);
  EXPECT_FALSE(report.isMember("embeddedJson"));
  // The body is the compact text with its line feed.
  EXPECT_EQ(reports[0]["body"].asString().back(), '\n');
  // The watchdog was removed: nothing more at 5 s, and no second report.
  rig_->time.advance(10000);
  EXPECT_EQ(settledReports("PC0001").size(), 1u);
}

TEST_F(PhoneClientEvents, NoFirstFrameGivesAFailureReportAtFiveSeconds) {
  struct Case {
    const char* pad;
    int type;
    const char* embedded;  // null: none
  };
  const Case cases[] = {
      {"PC0001", 1, nullptr},
      {"PC0004", 4,
       "{\"errorCode\":\"FIRST_FRAME_TIMEOUT\",\"message\":\"No first frame within 5 seconds\",\"reason\":\"timeout\","
       "\"signalingHost\":\"127.0.0.1\"}"},
  };
  size_t made = 0;
  for (const auto& c : cases) {
    // The old client goes first, but the rig stays. It still holds the session of the earlier
    // case, so the index of the expected session has to go on counting.
    client_.reset();
    auto session = startSession(c.pad, "uid-to", made++);
    ASSERT_NE(session, nullptr);
    // One millisecond short of the limit there must be no report; the next single millisecond
    // brings it. This pins the limit at 5000 ms exactly.
    rig_->time.advance(4999);
    EXPECT_TRUE(settledReports(c.pad).empty()) << c.pad;
    rig_->time.advance(1);
    auto reports = waitForReports(c.pad, 1);
    ASSERT_EQ(reports.size(), 1u) << c.pad;
    EXPECT_EQ(reports[0]["report"]["result"].asInt(), 0);
    EXPECT_EQ(reports[0]["report"]["judgeTime"].asInt64() - reports[0]["report"]["joinRoomTime"].asInt64(), 5000);
    // Type 4 explains the failure in its report and also tells the session about the timeout. Type
    // 1 sends the bare result.
    if (c.embedded) {
      EXPECT_EQ(reports[0]["report"]["embeddedJson"].asString(), c.embedded);
      EXPECT_TRUE(session->called("noteFirstFrameTimerTimeout"));
    } else {
      EXPECT_FALSE(reports[0]["report"].isMember("embeddedJson"));
    }
    // A late first frame still reaches the program, but no second report goes out.
    session->observer()->onFirstVideoFrame();
    ASSERT_TRUE(rig_->observer.waitForPrefix("onFirstVideoFrameForAttempt uid-to").size());
    EXPECT_EQ(settledReports(c.pad).size(), 1u);
  }
}

TEST_F(PhoneClientEvents, ErrorsBecomeAttemptErrorsWithOneReport) {
  struct Case {
    const char* name;
    const char* pad;
    std::function<void(SessionObserver&)> fire;
    std::string forwarded;
    const char* embedded;  // null: none
  };
  // The program and the report may get different texts for the same error. An empty Vorn message
  // reaches the program empty, hence the two spaces, while the report says "RTC connection
  // failed". From a JSON detail the program gets only the message, but the report keeps the whole
  // object. A plain detail is wrapped for the report alone.
  const Case cases[] = {
      {"Vorn error without message", "PC0004", [](SessionObserver& o) { o.onError(1203, ""); },
       "onErrorForAttempt 1203  uid-e 4",
       "{\"errorCode\":\"1203\",\"message\":\"RTC connection failed\",\"reason\":\"error\",\"signalingHost\":\"127.0.0.1\"}"},
      {"ByteRTC room error", "PC0001", [](SessionObserver& o) { o.onRoomError(-1001); }, "onRoomError -1001",
       nullptr},
      {"Velk close with a JSON detail", "PC0003",
       [](SessionObserver& o) { o.onErrorForAttempt(2, "{\"message\":\"kicked\",\"request_id\":\"r1\"}", "uid-e", 3); },
       "onErrorForAttempt 2 kicked uid-e 3", "{\"message\":\"kicked\",\"request_id\":\"r1\"}"},
      {"Velk close with a plain detail", "PC0008",
       [](SessionObserver& o) { o.onErrorForAttempt(2, "server closed", "uid-e", 3); },
       "onErrorForAttempt 2 server closed uid-e 3", "{\"message\":\"server closed\"}"},
  };
  size_t made = 0;
  for (const auto& c : cases) {
    client_.reset();
    // A new rig starts with an empty event list and no sessions, so the index returns to 0. The
    // emulator and its journal stay, which is why each case uses another pad.
    rig_ = std::make_unique<ClientRig>(*emulator_);
    made = 0;
    auto session = startSession(c.pad, "uid-e", made++);
    ASSERT_NE(session, nullptr) << c.name;
    c.fire(*session->observer());
    // The first word of the expected line is enough to wait for the event; the comparison then
    // covers all of it.
    const std::string prefix = c.forwarded.substr(0, c.forwarded.find(' '));
    EXPECT_EQ(rig_->observer.waitForPrefix(prefix), c.forwarded) << c.name;
    auto reports = waitForReports(c.pad, 1);
    ASSERT_EQ(reports.size(), 1u) << c.name;
    EXPECT_EQ(reports[0]["report"]["result"].asInt(), 0) << c.name;
    if (c.embedded)
      EXPECT_EQ(reports[0]["report"]["embeddedJson"].asString(), c.embedded) << c.name;
    else
      EXPECT_FALSE(reports[0]["report"].isMember("embeddedJson")) << c.name;
    // The space after the name matters: without it the test would also match onErrorForAttempt,
    // which is expected here.
    for (const auto& event : rig_->observer.events()) EXPECT_NE(event.rfind("onError ", 0), 0u) << event;
  }
}

TEST_F(PhoneClientEvents, StaleAttemptErrorIsDropped) {
  auto first = startSession("PC0003", "uid-old", 0);
  ASSERT_NE(first, nullptr);
  first->observer()->onErrorForAttempt(5, "late", "uid-old", 3);  // the current attempt still: reported
  auto reports = waitForReports("PC0003", 1);
  ASSERT_EQ(reports.size(), 1u);
  auto second = startSession("PC0003", "uid-new", 1);
  ASSERT_NE(second, nullptr);
  // An error has to match the running attempt in both id and type. This one has the old id, and
  // the next has the right id but type 4 where the session is type 3.
  second->observer()->onErrorForAttempt(6, "stale", "uid-old", 3);
  second->observer()->onErrorForAttempt(7, "other type", "uid-new", 4);
  rig_->drain();
  // A valid error after the two dropped ones shows that the client still listens. Once it has
  // arrived, the checks below can tell that the others were dropped and not merely late.
  second->observer()->onErrorForAttempt(8, "current", "uid-new", 3);
  EXPECT_EQ(rig_->observer.waitForPrefix("onErrorForAttempt 8"), "onErrorForAttempt 8 current uid-new 3");
  reports = waitForReports("PC0003", 2);
  ASSERT_EQ(reports.size(), 2u);
  // The two reports belong to codes 5 and 8. A dropped error must leave no report either.
  EXPECT_EQ(settledReports("PC0003").size(), 2u);
  for (const auto& event : rig_->observer.events()) {
    EXPECT_EQ(event.find("stale"), std::string::npos);
    EXPECT_EQ(event.find("other type"), std::string::npos);
  }
}

TEST_F(PhoneClientEvents, FirstFrameWithDataCountsOnlyForTheAttemptOfVelkAndVorn) {
  struct Case {
    const char* pad;
    int type;
    bool counted;
  };
  const Case cases[] = {{"PC0004", 4, true}, {"PC0003", 3, true}, {"PC0001", 1, false}};
  for (const auto& c : cases) {
    client_.reset();
    rig_ = std::make_unique<ClientRig>(*emulator_);
    auto session = startSession(c.pad, "uid-d");
    ASSERT_NE(session, nullptr);
    // The data of another attempt comes first. If it were counted, the report would carry {"a":1}
    // instead of the text below.
    session->observer()->onFirstVideoFrameWithData("uid-other", "{\"a\":1}");
    session->observer()->onFirstVideoFrameWithData("uid-d", "{\"firstFrameMs\":812}");
    ASSERT_TRUE(rig_->waitForHttpIdle());
    auto reports = emulator_->journal(std::string("kind=rtcMonitor&padCode=") + c.pad);
    // For type 1 the call produces no report at all, so there is nothing further to compare.
    if (!c.counted) {
      EXPECT_TRUE(reports.empty()) << c.pad;
      continue;
    }
    ASSERT_EQ(reports.size(), 1u) << c.pad;
    EXPECT_EQ(reports[0]["report"]["result"].asInt(), 1);
    EXPECT_EQ(reports[0]["report"]["embeddedJson"].asString(), "{\"firstFrameMs\":812}");
    EXPECT_EQ(rig_->observer.events(),
              std::vector<std::string>{"onFirstVideoFrameForAttempt uid-d " + std::to_string(c.type)});
  }
}

TEST_F(PhoneClientEvents, ForwardsTheOtherEventsUnchanged) {
  auto session = startSession("PC0001", "uid-f");
  ASSERT_NE(session, nullptr);
  SessionObserver& o = *session->observer();
  o.onWSStatus("open");
  o.onConnected();
  o.onScreenChange(1080, 1920, 90);
  o.onClipboardMessage("copied");
  o.onNetworkQuality("{\"rtt\":12}");
  o.onCameraChanged(true, false);
  o.onMicrophoneChanged(true);
  o.onInjectVideoStreamResult("start", true, 0, "ok");
  o.onInjectVideoStats("/sdcard/a.mp4");
  o.onVideoCaptureResult(0, "v");
  o.onAudioCaptureResult(1, "a");
  o.onImeInputState(true, 3);
  o.onAdbCommandResult("done");
  o.onDisconnected();
  o.onClose();
  o.onTokenWillExpire();  // answered inside, never forwarded
  // The whole list is compared, so order counts and an extra event fails too. Booleans arrive as 1
  // and 0, which makes the camera event with true and false read "10".
  EXPECT_EQ(rig_->observer.events(),
            (std::vector<std::string>{"onWSStatus open", "onConnected", "onScreenChange 1080 1920 90",
                                      "onClipboardMessage copied", "onNetworkQuality {\"rtt\":12}",
                                      "onCameraChanged 10", "onMicrophoneChanged 1",
                                      "onInjectVideoStreamResult start 1 0 ok", "onInjectVideoStats /sdcard/a.mp4",
                                      "onVideoCaptureResult 0 v", "onAudioCaptureResult 1 a", "onImeInputState 1 3",
                                      "onAdbCommandResult done", "onDisconnected", "onClose"}));
}

TEST_F(PhoneClientEvents, IdleWatchdogStopsTheClientAfterTheLimit) {
  PhoneConfig config = rig_->config("PC0001", "uid-idle");
  config.idleExpireTime = 300;
  client().start(config);
  auto session = rig_->waitForSession(0);
  ASSERT_NE(session, nullptr);
  session->observer()->onFirstVideoFrame();
  ASSERT_TRUE(rig_->observer.waitFor("onFirstVideoFrameForAttempt uid-idle 1"));
  // Ticks at the first frame and every 60 s; input moves the base.
  rig_->time.advance(240000);
  client().sendKeyCode(3);
  // The key press has to be processed before the clock moves on, or it might be counted at a later
  // time.
  rig_->drain();
  rig_->time.advance(300000);
  rig_->drain();
  // The input came at 240 s and the clock now stands at 540 s, so exactly 300 s have passed. That
  // does not yet exceed the limit; the tick at 600 s sees 360 s and stops the client.
  EXPECT_FALSE(session->called("stop"));
  rig_->time.advance(60000);
  ASSERT_TRUE(rig_->observer.waitFor("onIdleTimeout"));
  EXPECT_TRUE(session->waitForCall("stop"));
  EXPECT_EQ(client().getStreamType(), 1);
}

TEST_F(PhoneClientEvents, IdleLimitIsClampedOnStart) {
  struct Case {
    int given;
    int64_t stopsAfterSeconds;  // of no input, measured in idle ticks of 60 s
  };
  // Zero, a negative value and 86401, one second more than a day, all behave like 300: the tick at
  // 300 s does not exceed it, the one at 360 s does. A limit of 1 is accepted, but is noticed only
  // at the first tick after the start, at 60 s.
  const Case cases[] = {{0, 360}, {-5, 360}, {86401, 360}, {1, 60}};
  size_t made = 0;
  for (const auto& c : cases) {
    client_.reset();
    rig_ = std::make_unique<ClientRig>(*emulator_);
    made = 0;
    PhoneConfig config = rig_->config("PC0001", "uid-c");
    config.idleExpireTime = c.given;
    client().start(config);
    auto session = rig_->waitForSession(made++);
    ASSERT_NE(session, nullptr);
    session->observer()->onFirstVideoFrame();
    ASSERT_TRUE(rig_->observer.waitFor("onFirstVideoFrameForAttempt uid-c 1"));
    // Stops one tick before the expected end. For the limit of 1 this advances by 0, so the check
    // only covers the moment of the first frame.
    rig_->time.advance((c.stopsAfterSeconds - 60) * 1000);
    rig_->drain();
    EXPECT_FALSE(session->called("stop")) << c.given;
    rig_->time.advance(60000);
    EXPECT_TRUE(session->waitForCall("stop")) << c.given;
  }
}

}  // namespace

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

namespace {

TEST_F(PhoneClientEvents, VelkAttemptLeavesItsStagesInOrder) {
  // The sink with a mutex is needed because the stages are logged from more than one thread. It
  // keeps the last 256 messages, so the few expected here must not be pushed out by other logging.
  auto ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256);
  spdlog::default_logger()->sinks().push_back(ring);
  auto session = startSession("PC0003", "uid-trace");
  ASSERT_NE(session, nullptr);
  std::thread([&] { session->observer()->onFirstVideoFrame(); }).join();  // from a session thread
  ASSERT_TRUE(rig_->observer.waitFor("onFirstVideoFrameForAttempt uid-trace 3"));
  // The last stage belongs to the HTTP post, so the sink may be taken off only once the client has
  // finished sending.
  ASSERT_TRUE(rig_->waitForHttpIdle());
  spdlog::default_logger()->sinks().pop_back();
  std::vector<std::string> stages;
  for (const auto& line : ring->last_formatted()) {
    // Everything written to the default logger lands in the ring, so lines without the tag are
    // skipped. Each tagged line must name the attempt and the pad.
    if (line.find("[RtcEventOrder]") == std::string::npos) continue;
    EXPECT_NE(line.find("attempt=uid-trace pad=PC0003"), std::string::npos) << line;
    // The cut runs to the end of the formatted line, so the line feed stays and appears in the
    // expected texts.
    stages.push_back(line.substr(line.find("stage=")));
  }
  EXPECT_EQ(stages, (std::vector<std::string>{"stage=monitor_start detail=0\n", "stage=phone_first_frame detail=0\n",
                                              "stage=phone_first_frame detail=1\n", "stage=monitor_result detail=1\n",
                                              "stage=monitor_http_post detail=1\n"}));
}

}  // namespace
