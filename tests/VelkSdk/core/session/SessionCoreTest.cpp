/*
 * Checks the session core's reconnect delay and event names as plain functions, and its life cycle
 * and message handling end to end against the shared emulator. The harness runs calls on the core
 * and its observer counts the events that come back. The push tests first connect a single session
 * and find its media session, then send channel messages through the emulator and compare events,
 * replies and logs. Event counts add up over a harness, so a repeated event is awaited by a higher
 * count. The emulator is shared between tests, so a failure switched on there has to be switched
 * off again.
 */
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "SessionHarness.h"
#include "TestPeer.h"
#include "VelkEmulator.h"
#include "../network/websocket/AcceleratorTestSupport.h"
#include "core/datachannel/message_builder.h"
#include "core/session/session_core.h"
#include "rtc/TaskThread.h"
#include "utils/json_reader.h"

namespace velksdk::test {
namespace {

// The bands are the nominal delay plus or minus 20 percent: base 500 gives 500, 1000 and 2000 for
// attempts 1 to 3, and attempt 4 stays at 2000. Limits apply after the jitter: base 100 gives 80
// to 120, raised to 200, and base 1000 at attempt 3 gives 3200 to 4800, cut to 3000.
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
    // The largest 32-bit draw would leave the band if it were treated as a signed number or
    // overflowed in the arithmetic.
    for (uint32_t draw : {0u, 1u, 99u, 12345u, 0xffffffffu}) {
      const int delay = SessionCore::CalculateReconnectDelay(c.attempt, c.base, draw);
      EXPECT_GE(delay, c.low) << "attempt " << c.attempt << " draw " << draw;
      EXPECT_LE(delay, c.high) << "attempt " << c.attempt << " draw " << draw;
    }
  }
  // Both ends of the jitter are reachable.
  EXPECT_EQ(SessionCore::CalculateReconnectDelay(1, 500, 0), 400);
  // For base 500 the jitter spans 200 ms above the low end, so a draw of 200 lands exactly on 600.
  EXPECT_EQ(SessionCore::CalculateReconnectDelay(1, 500, 200), 600);
}

TEST(SessionCoreEventTest, EventNamesCoverTheTable) {
  EXPECT_STREQ(EventName(Session::STATE_INITED), "STATE_INITED");
  EXPECT_STREQ(EventName(Session::CLIENT_STATS), "CLIENT_STATS");
  EXPECT_STREQ(EventName(Session::SERVER_STREAMING_STARTED), "SERVER_STREAMING_STARTED");
  EXPECT_STREQ(EventName(Session::SERVER_MESSAGE), "SERVER_MESSAGE");
  // Codes outside the table, negative ones included, must give a printable name rather than a null
  // pointer or a read past the table.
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
    // Both stops run in one call on the core, so no other work from the test comes between them.
    // The first reason is the one reported.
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
  // A rejected start leaves the session in INIT and does not close it, unlike a refused access.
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
  // Searching backwards from position 0 makes this a prefix test; the text after the prefix is
  // left open.
  EXPECT_EQ(harness.observer->LastData(Session::STATE_CLOSED).rfind("Failed to connect: ", 0), 0u);
  EXPECT_EQ(harness.observer->Count(Session::STATE_CONNECTED), 0);
  // The instance is marked free again because the emulator outlives this test.
  busy["busy"] = false;
  VelkEmulator::Shared().Control("PUT", "/velk/instances/" + instance, busy);
}

TEST_F(SessionCoreTest, GroupAccessWithoutInstancesEndsWithoutConnecting) {
  CoreHarness harness;
  // With no instance to connect to, the session must still report its end through STATE_CLOSED
  // instead of leaving the application waiting.
  harness.Access(GROUP, {});
  ASSERT_TRUE(harness.observer->WaitCount(Session::STATE_CLOSED, 1, 30000));
  EXPECT_EQ(harness.observer->Count(Session::STATE_CONNECTED), 0);
}

TEST_F(SessionCoreTest, ConnectsOnceAndStreamingStartsFromRealVideo) {
  CoreHarness harness;
  harness.Access(SINGLE, {"core-single-1"});
  ASSERT_TRUE(harness.observer->WaitCount(Session::STATE_CONNECTED, 1, 30000));
  ASSERT_TRUE(harness.observer->WaitCount(Session::SERVER_STREAMING_STARTED, 1, 30000));
  // Read again after streaming has started, so a second connected event raised in the meantime
  // would show.
  EXPECT_EQ(harness.observer->Count(Session::STATE_CONNECTED), 1);
  EXPECT_EQ(harness.observer->Count(Session::SERVER_STREAMING_STARTED), 1);
  EXPECT_NE(harness.observer->LastData(Session::SERVER_STREAMING_STARTED).find("core-single-1"),
            std::string::npos);
}

TEST_F(SessionCoreTest, ALostConnectionIsRebuiltOnce) {
  CoreHarness harness;
  harness.Access(SINGLE, {"core-reconnect-1"});
  ASSERT_TRUE(harness.observer->WaitCount(Session::STATE_CONNECTED, 1, 30000));
  // The two reports of one loss, as the peer connection's state thread gives them.
  harness.On([](SessionCore& core) {
    core.OnIceFailed();
    core.OnPeerFailed();
  });
  ASSERT_TRUE(harness.observer->WaitCount(Session::RECONNECTING, 1, 30000));
  ASSERT_TRUE(harness.observer->WaitCount(Session::STATE_CONNECTED, 2, 30000));
  // Two reports of the same loss must lead to one rebuild; handling each by itself would raise
  // this to 2.
  EXPECT_EQ(harness.observer->Count(Session::RECONNECTING), 1);
  EXPECT_EQ(harness.observer->Count(Session::STATE_CLOSED), 0);
  EXPECT_EQ(harness.On([](SessionCore& core) { return core.GetState(); }), SessionCore::CONNECTED);
}

// The answers of this test carry ICE credentials that nothing holds: every
// connection attempt fails its checks.
TEST_F(SessionCoreTest, FourIceFailuresCloseTheSessionAfterThreeAttempts) {
  Json::Value fail;
  fail["iceFail"] = true;
  VelkEmulator::Shared().Control("PUT", "/velk/answerer", fail);
  CoreHarness harness;
  const auto start = std::chrono::steady_clock::now();
  harness.Access(SINGLE, {"core-icefail-1"});
  // The result is stored, not asserted at once: a fatal assertion returns from the test and would
  // leave iceFail set for the tests that follow.
  const bool closed = harness.observer->WaitCount(Session::STATE_CLOSED, 1, 120000);
  fail["iceFail"] = false;
  VelkEmulator::Shared().Control("PUT", "/velk/answerer", fail);
  ASSERT_TRUE(closed);
  std::printf("closed after %lld ms\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                    std::chrono::steady_clock::now() - start).count()));
  EXPECT_EQ(harness.observer->LastData(Session::STATE_CLOSED),
            "Connection failed after 3 reconnect attempts: OnIceFailed()");
  // The first connection is not a reconnect, so four failures make three RECONNECTING events, and
  // the fourth failure closes the session.
  EXPECT_EQ(harness.observer->Count(Session::RECONNECTING), 3);
  EXPECT_EQ(harness.observer->Count(Session::STATE_CONNECTED), 0);
  EXPECT_EQ(harness.On([](SessionCore& core) { return core.GetState(); }), SessionCore::CLOSED);
  // Each attempt sent its own offer.
  int answered = 0;
  // Journal entries without a "what" field are counted when they name this instance alone; entries
  // such as channel events carry that field and are skipped. The first try and three reconnects
  // add up to 4.
  for (const auto& entry : VelkEmulator::Shared().Control("GET", "/journal?kind=velk"))
    answered += entry["what"].isNull() && entry["instances"].isArray() && entry["instances"].size() == 1 &&
                entry["instances"][0] == "core-icefail-1";
  EXPECT_EQ(answered, 4);
}

// A connected single session and its media session on the emulator.
class PushTest : public SessionCoreTest {
 protected:
  // A fatal assertion in here returns from this helper alone, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well.
  void Connect(const std::string& instance) {
    harness_ = std::make_unique<CoreHarness>();
    harness_->Access(SINGLE, {instance});
    ASSERT_TRUE(harness_->observer->WaitCount(Session::STATE_CONNECTED, 1, 30000));
    session_ = MediaSessionOf(instance);
    ASSERT_FALSE(session_.empty());
    // The cloud side may see its channels open after the client does.
    ASSERT_TRUE(WaitUntil([&] { return OpenChannels() == 6; }));
  }
  // Counts distinct labels reported open for session_, so session_ must be set first. The map
  // keeps a label with several open entries from counting twice; a later close is not subtracted.
  int OpenChannels() const {
    std::map<std::string, bool> open;
    for (const auto& entry : VelkEmulator::Shared().Control("GET", "/journal?kind=velk"))
      if (entry["what"] == "channel" && entry["session"] == session_ && entry["state"] == "open")
        open[entry["label"].asString()] = true;
    return static_cast<int>(open.size());
  }
  std::unique_ptr<CoreHarness> harness_;
  // The emulator's id for the media session, which Push and Received need; empty until Connect has
  // found it.
  std::string session_;
};

TEST_F(PushTest, MessagesBecomeSessionEvents) {
  ASSERT_NO_FATAL_FAILURE(Connect("core-push-1"));
  struct Case {
    const char* label;
    const char* text;
    Session::Event event;
    // The exact JSON text the application gets. Known types deliver their data or selected fields,
    // converted where needed: "showing" becomes true and millisecond is dropped. Missing data
    // becomes null, and an unknown type is passed on whole.
    const char* data;
  } cases[] = {
      {"svr", R"({"type":"screen_config_change","data":{"width":720}})", Session::SCREEN_CONFIG_CHANGE,
       R"({"width":720})"},
      {"svr", R"({"type":"game_start_complete"})", Session::GAME_START_COMPLETE, "null"},
      {"ack", R"({"type":"capslock_state","state":"on"})", Session::KEYBOARD_CAPSLOCK, R"({"state":"on"})"},
      {"ack", R"({"type":"cursor_state","state":"showing","millisecond":5})", Session::CURSOR_STATE_CHANGE,
       R"({"cursor_show_state":true})"},
      {"cloud_device", R"({"type":"trans_message","data":"hello"})", Session::TRANSMISSION_MESSAGE,
       R"("hello")"},
      {"cloud_device", R"({"type":"other","x":1})", Session::SERVER_MESSAGE, R"({"type":"other","x":1})"},
  };
  for (const auto& c : cases) {
    // Taken before the push, so the wait below is for this row's event and not for an earlier one
    // of the same kind.
    const int before = harness_->observer->Count(c.event);
    Push(session_, c.label, c.text);
    ASSERT_TRUE(harness_->observer->WaitCount(c.event, before + 1, 10000)) << c.text;
    EXPECT_EQ(harness_->observer->LastData(c.event), c.data) << c.text;
  }
  // A metric key never surfaces.
  Push(session_, "svr", R"({"type":"metric_sig_key","data":"secret"})");
  // A dropped message raises no event to wait for, so a known message follows it as a marker.
  Push(session_, "ack", R"({"type":"capslock_state","state":"off"})");
  ASSERT_TRUE(harness_->observer->WaitCount(Session::KEYBOARD_CAPSLOCK, 2, 10000));
  // The one event is the "other" row of the table; a metric key treated as an unknown type would
  // make it 2.
  EXPECT_EQ(harness_->observer->Count(Session::SERVER_MESSAGE), 1);
}

// The phone's clipboard text as the channel manager hands it over: what is
// not well-formed UTF-8 loses only its bad bytes on the way to the application.
TEST_F(PushTest, PhoneTextKeepsTheNeighboursOfItsBadBytes) {
  ASSERT_NO_FATAL_FAILURE(Connect("core-utf8-1"));
  const struct {
    const char* name;
    const char* text;
    // The bytes EF BF BD are U+FFFD, the replacement character. A lone E9 becomes one of them, and
    // the cut pair E2 98 also becomes one, not two.
    const char* delivered;
  } cases[] = {
      {"well-formed", "caf\xC3\xA9 au lait \xE2\x98\x95", "caf\xC3\xA9 au lait \xE2\x98\x95"},
      {"a lone bad byte", "caf\xE9 au lait", "caf\xEF\xBF\xBD au lait"},
      {"a cut sequence", "au lait \xE2\x98", "au lait \xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    const int before = harness_->observer->Count(Session::CLIPBOARD_EVENT);
    // The message is built here and handed straight to the core, so no channel or parser on the
    // way can alter the bad bytes first.
    harness_->On([&](SessionCore& core) {
      Json::Value message;
      message["type"] = "clipboard_event";
      message["data"]["text"] = c.text;
      core.OnPushMessage("cloud_device", message, "");
    });
    ASSERT_TRUE(harness_->observer->WaitCount(Session::CLIPBOARD_EVENT, before + 1, 10000)) << c.name;
    Json::Value data;
    // The event data is JSON text, so it is parsed again before the string is compared byte for
    // byte.
    ASSERT_TRUE(JsonReader::Parse(harness_->observer->LastData(Session::CLIPBOARD_EVENT), &data)) << c.name;
    EXPECT_EQ(data["text"].asString(), c.delivered) << c.name;
  }
}

TEST_F(PushTest, AppAndUnknownCloudMessagesAreLoggedAndReportedByTypeAndSizeOnly) {
  // Installed before Connect, so lines logged while connecting are searched for payloads as well.
  auto logger = CapturingLogger::Install(0);
  ASSERT_NO_FATAL_FAILURE(Connect("core-private-1"));
  const struct {
    const char* text;
    Session::Event event;
    const char* logged;
  } cases[] = {
      {R"({"type":"trans_message","data":{"package_name":"p","msg":"APP-PAYLOAD"}})",
       Session::TRANSMISSION_MESSAGE, "TriggerEvent: TRANSMISSION_MESSAGE, data size: "},
      {R"({"type":"vendor_news","note":"CLOUD-PAYLOAD"})", Session::SERVER_MESSAGE,
       "TriggerEvent: SERVER_MESSAGE, type: vendor_news, data size: "},
  };
  std::vector<std::string> lines;
  for (const auto& c : cases) {
    Push(session_, "cloud_device", c.text);
    ASSERT_TRUE(harness_->observer->WaitCount(c.event, 1, 10000)) << c.text;
    // The application gets it whole.
    const std::string data = harness_->observer->LastData(c.event);
    // Both payload texts end in "-PAYLOAD", so one search serves both rows.
    EXPECT_NE(data.find("-PAYLOAD"), std::string::npos) << data;
    // The expected line ends with the size of the delivered data, not of the pushed text, which
    // for trans_message also holds the envelope around the data.
    lines.push_back(c.logged + std::to_string(data.size()));
    EXPECT_TRUE(logger->AnyContains(lines.back())) << "no log line " << lines.back();
  }
  harness_->On([](SessionCore& core) {
    core.SendCloudDeviceMessage(MessageBuilder::BuildTransMessage("p", "OUT-PAYLOAD"));
  });
  // Once the text has arrived, the sending path has run, and anything it logged on the way is
  // there for the search below.
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& text : Received(session_, "cloud_device"))
      if (text.find("OUT-PAYLOAD") != std::string::npos) return true;
    return false;
  })) << "the app message did not reach the cloud";
  for (const auto& line : logger->Matching("PAYLOAD")) ADD_FAILURE() << "logged: " << line.message;
  // The report log carries the same lines, written to the cache as they come.
  std::stringstream reported;
  reported << std::ifstream(std::string(std::getenv("VELK_REPORT_CACHE_DIR")) + "/cg_client_log.jsonl").rdbuf();
  // Finding these lines also proves that the report file was read; with an empty file, the check
  // that no payload is present would pass without meaning anything.
  for (const auto& line : lines) EXPECT_NE(reported.str().find(line), std::string::npos) << "not reported: " << line;
  EXPECT_EQ(reported.str().find("PAYLOAD"), std::string::npos) << "a payload was reported";
  LogUtils::SetLogger(nullptr);
}

TEST_F(PushTest, CursorImagesAreCachedByKeyAndAMissIsAnswered) {
  ASSERT_NO_FATAL_FAILURE(Connect("core-cursor-1"));
  Push(session_, "cd", R"({"data_type":"mouse","data":"IMG","data_key":"k1","hotspotx":1,"hotspoty":2})");
  // Same key with empty data: the image must come from the cache, which the IMG in the expected
  // event shows.
  Push(session_, "cd", R"({"data_type":"mouse","data":"","data_key":"k1","hotspotx":1,"hotspoty":2})");
  ASSERT_TRUE(harness_->observer->WaitCount(Session::CURSOR_IMAGE_INFO, 2, 10000));
  EXPECT_EQ(harness_->observer->LastData(Session::CURSOR_IMAGE_INFO),
            R"({"cursor_bitmap":"IMG","hot_spot_x":1,"hot_spot_y":2})");
  // The key k2 was never sent with an image, so this is a miss: the cloud gets an answer and the
  // application gets no event.
  Push(session_, "cd", R"({"data_type":"mouse","data":"","data_key":"k2","hotspotx":0,"hotspoty":0})");
  auto replies = [&] { return Received(session_, "cd"); };
  ASSERT_TRUE(WaitUntil([&] { return replies().size() >= 2; }));
  const std::vector<std::string> got = replies();
  // Type 0 answers the image that arrived with its data, and type 1 reports the miss. The hit on
  // k1 sends nothing, or it would stand between these two.
  EXPECT_EQ(got[0], R"({"data_key":"k1","data_type":"mouse","type":0})");
  EXPECT_EQ(got[1], R"({"data_key":"k2","data_type":"mouse","type":1})");
  // Still 2 after the miss was answered, so no cursor without a bitmap reached the application.
  EXPECT_EQ(harness_->observer->Count(Session::CURSOR_IMAGE_INFO), 2);
}

TEST_F(PushTest, MalformedMessagesAreDroppedAndTheSessionGoesOn) {
  ASSERT_NO_FATAL_FAILURE(Connect("core-malformed-1"));
  const char* labels[] = {"hb", "km", "ack", "cd", "svr", "cloud_device"};
  // Some are valid JSON with wrong types, others lack a field. On hb, a code of -1 without a
  // message must not be taken for a server disconnect.
  const char* texts[] = {
      R"({"type":5})", R"({"type":"cursor_state","state":1})", R"({"type":"cursor_state","state":"x","millisecond":"y"})",
      R"({"data_type":"mouse","data":7,"data_key":"k","hotspotx":1,"hotspoty":1})",
      R"({"data_type":"mouse","data":"I","data_key":[],"hotspotx":"a","hotspoty":1})",
      R"({"timestamp":"soon"})", R"({"code":"x","message":3})", R"({"code":-1})", R"([1,2,3])", R"("text")",
      R"({"type":"screen_config_change","data":{"deep":[[[[]]]]}})", R"({"type":"capslock_state"})",
  };
  // All 12 texts go over all 6 channels, 72 pushes in total, so messages also land on channels
  // that do not expect them.
  for (const char* label : labels)
    for (const char* text : texts) Push(session_, label, text);
  // A caller's text nested past jsoncpp's limit, where it throws, is refused.
  auto logger = CapturingLogger::Install(0);
  // One level more than the 1000 that jsoncpp allows by default. The exception must not leave the
  // core, and since nothing was parsed, the log shows the type as a question mark.
  harness_->On([](SessionCore& core) { core.SendAckMessage(std::string(1001, '[')); });
  EXPECT_TRUE(logger->AnyContains("[SEND_ACK] failed type=? size=1001"));
  LogUtils::SetLogger(nullptr);
  // Everything above is dropped; a good message after it still arrives.
  const int connected = harness_->observer->Count(Session::STATE_CONNECTED);
  Push(session_, "ack", R"({"type":"capslock_state","state":"on"})");
  ASSERT_TRUE(harness_->observer->WaitCount(Session::KEYBOARD_CAPSLOCK, 1, 20000));
  EXPECT_EQ(harness_->observer->Count(Session::STATE_CLOSED), 0);
  EXPECT_EQ(harness_->observer->Count(Session::STATE_CONNECTED), connected);
  // The two mouse texts, one with a number as data and one with an array as key, must not produce
  // an image event.
  EXPECT_EQ(harness_->observer->Count(Session::CURSOR_IMAGE_INFO), 0);
}

// Ten thousand malformed texts, pushed by the emulator one a millisecond.
TEST_F(PushTest, TenThousandMalformedMessagesOverTheSixChannelsLeaveTheSessionUp) {
  ASSERT_NO_FATAL_FAILURE(Connect("core-flood-1"));
  const std::vector<std::string> labels = {"hb", "km", "ack", "cd", "svr", "cloud_device"};
  // A mix of wrong types, missing fields and text that is no JSON at all. The timestamp 1e300 is a
  // valid number far beyond any 64-bit integer, so a conversion has to check its range.
  const std::vector<std::string> texts = {
      R"({"type":5})", R"({"type":"cursor_state","state":1})", R"({"timestamp":"soon"})", R"({"code":"x"})",
      R"({"code":-1})", R"([1,2,3])", R"("text")", R"({"type":"capslock_state"})", R"({"seq":1})",
      R"({"seq":"1","data":{}})", R"({"type":"multi_streaming_request","seq":7,"data":[{"ssrc":"x"}]})",
      R"({"type":"multi_streaming_request","data":{"a":1}})", R"({"timestamp":1e300})",
      R"({"data_type":"mouse","data":7,"data_key":"k","hotspotx":1,"hotspoty":1})", R"({"type":"system_usage","data":[])",
      "{", "\x01\x02", "not json at all", R"({"type":"screen_config_change","data":{"deep":[[[[]]]]}})"};
  // A fixed seed, and remainders in place of library distributions, give the same sequence on each
  // run and platform, so a failure can be repeated.
  std::mt19937 random(10000);
  Json::Value steps(Json::arrayValue);
  for (int n = 0; n < 10000; ++n) {
    Json::Value step;
    step["label"] = labels[random() % labels.size()];
    std::string text = texts[random() % texts.size()];
    // About one text in four is cut to a prefix of 1 to its full length, so it is never empty and
    // sometimes stays whole.
    if (random() % 4 == 0) text = text.substr(0, 1 + random() % text.size());
    step["text"] = text;
    // Paced so that the channels' send buffers never fill.
    step["delayMs"] = 1;
    steps.append(step);
  }
  // The final step carries the state that the capslock text in the table lacks, so its event marks
  // the end of the flood.
  Json::Value last;
  last["label"] = "ack";
  last["text"] = R"({"type":"capslock_state","state":"on"})";
  steps.append(last);
  Json::Value body;
  body["steps"] = steps;
  // Taken before the flood: a connection lost and rebuilt during it would raise the count even
  // though the session never closed.
  const int connected = harness_->observer->Count(Session::STATE_CONNECTED);
  VelkEmulator::Shared().Control("POST", "/velk/sessions/" + session_ + "/script", body);
  // The pacing alone takes 10 seconds, 10000 steps of 1 ms, so the wait is much longer than in the
  // other push tests.
  ASSERT_TRUE(harness_->observer->WaitCount(Session::KEYBOARD_CAPSLOCK, 1, 60000));
  EXPECT_EQ(harness_->observer->Count(Session::STATE_CLOSED), 0);
  EXPECT_EQ(harness_->observer->Count(Session::STATE_CONNECTED), connected);
  EXPECT_EQ(harness_->On([](SessionCore& core) { return core.GetState(); }), SessionCore::CONNECTED);
}

TEST_F(PushTest, ServerDisconnectStopsTheSession) {
  ASSERT_NO_FATAL_FAILURE(Connect("core-disconnect-1"));
  Push(session_, "hb", R"({"timestamp":1,"token":"t","code":0})");  // a heartbeat answer only
  // Without a timestamp and with a message, the same code 0 is a disconnect; both values reappear
  // in the closing reason.
  Push(session_, "hb", R"({"code":0,"message":"bye"})");
  ASSERT_TRUE(harness_->observer->WaitCount(Session::STATE_CLOSED, 1, 10000));
  EXPECT_EQ(harness_->observer->LastData(Session::STATE_CLOSED), "server disconnected: code=0 message=bye");
  // A disconnect sent by the server is final, so it must not start the reconnects that a lost
  // connection does.
  EXPECT_EQ(harness_->observer->Count(Session::RECONNECTING), 0);
}

}  // namespace
}  // namespace velksdk::test
