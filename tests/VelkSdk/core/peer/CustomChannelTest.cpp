/*
 * Exercises application data channels end to end against an emulated answerer, plus the label
 * rules and the parsing of port answers without any connection. Connected tests take a journal
 * position, connect, look up the media session from that position, then create channels and wait
 * for events. Results come back along two paths: the observer turns callbacks into strings that
 * tests match exactly, and the emulator's journal shows what the other side received. The emulator
 * is shared between tests, so the answer code it gives to port requests is put back to 0 before
 * and after each fixture test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../support/capturing_logger.h"
#include "VelkAnswerer.h"
#include "VelkEmulator.h"
#include "core/datachannel/custom_data_channel_impl.h"
#include "core/datachannel/data_channel_config.h"

namespace velksdk {
namespace {

using test::Attempt;

// What the application hears from its channel.
class RecordingChannelObserver : public CustomDataChannel::Observer {
 public:
  // Callbacks are flattened to one line of text so a test can match port, code and message
  // together, for instance "error 23332 102001 " followed by the message.
  void OnConnected(int port) override { Add("connected " + std::to_string(port)); }
  void OnError(int port, const VelkErrorCode& code, const std::string& message) override {
    Add("error " + std::to_string(port) + " " + std::to_string(code) + " " + message);
  }
  void OnMessage(int port, const uint8_t* data, size_t size) override {
    Add("message " + std::to_string(port) + " " +
        std::string(reinterpret_cast<const char*>(data), size));
  }
  // Also succeeds for an event that came before the call, since the whole recorded list is
  // searched and not just new arrivals.
  bool WaitFor(const std::string& event, int ms = 10000) {
    return waiter.waitFor([&] { return Has(event); }, ms);
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(waiter.mutex());
    return events;
  }
  // Gives the time of the first matching event, or a default time_point if there is none, so wait
  // for the event before doing arithmetic with the result.
  std::chrono::steady_clock::time_point At(const std::string& event) {
    std::lock_guard<std::mutex> lock(waiter.mutex());
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i] == event) return times[i];
    return {};
  }

 private:
  // Takes no lock itself; it is called only from the predicate that WaitFor hands to the waiter.
  bool Has(const std::string& event) const {
    for (const auto& e : events)
      if (e == event) return true;
    return false;
  }
  // Both vectors grow inside one update, which keeps times[i] the arrival time of events[i]; At()
  // relies on that pairing.
  void Add(const std::string& event) {
    waiter.update([&] {
      events.push_back(event);
      times.push_back(std::chrono::steady_clock::now());
    });
  }
  rtc::test::Waiter waiter;
  std::vector<std::string> events;
  std::vector<std::chrono::steady_clock::time_point> times;
};

class CustomChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument 0 keeps an address list already set in the environment; loopback is only
    // the default.
    setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
    logger_ = test::CapturingLogger::Install(0);
    ASSERT_TRUE(Emulator().Ready()) << Emulator().Problem();
    SetUdpTransCode(Json::Value(0));
  }
  // A test may leave a refusing or silent answerer behind, and the next user of the shared
  // emulator would inherit it.
  void TearDown() override { SetUdpTransCode(Json::Value(0)); }
  static test::VelkEmulator& Emulator() { return test::VelkEmulator::Shared(); }
  // An integer is the code the answerer puts in its reply to a port request, 0 meaning success; a
  // null value makes it send no reply.
  static void SetUdpTransCode(const Json::Value& code) {
    Json::Value body;
    body["udpTransCode"] = code;
    Emulator().Control("PUT", "/velk/answerer", body);
  }
  // The answerer's session the client connected to for an instance.
  // `since`: a JournalSeq() taken before the access.
  static std::string MediaSession(const std::string& instance, int64_t since) {
    return Emulator().ConnectedMediaSession(instance, 30000, since);
  }
  // Texts the answerer got on a channel of one session.
  static std::vector<std::string> Received(const std::string& session, const std::string& label) {
    // Reads the journal once without waiting, so an empty result can mean that the text has not
    // been journalled yet; callers that expect one have to poll.
    std::vector<std::string> texts;
    for (const auto& entry : Emulator().Control("GET", "/journal?kind=velk")) {
      if (entry["what"] == "message" && entry["session"] == session && entry["label"] == label)
        texts.push_back(entry["text"].asString());
    }
    return texts;
  }
  std::shared_ptr<test::CapturingLogger> logger_;
};

TEST(DataChannelConfigTest, CustomChannelLabelsByType) {
  // Types match whole and case-sensitively: "android_broadcast" does not stop at the shorter
  // "android", and "Android" falls back to "cs_" like any unknown or empty type.
  struct Row {
    const char* type;
    const char* prefix;
  } rows[] = {{"android", "cs_android_"}, {"android_broadcast", "cs_android_broadcast_"},
              {"x", "cs_"}, {"", "cs_"}, {"Android", "cs_"}};
  for (const Row& row : rows) EXPECT_EQ(DataChannelConfig::GetCustomChannelPrefix(row.type), row.prefix);
  for (const char* label : {"hb", "km", "ack", "cd", "svr", "cloud_device"})
    EXPECT_TRUE(DataChannelConfig::IsDefaultChannel(label));
  EXPECT_FALSE(DataChannelConfig::IsDefaultChannel("udp_trans"));
}

// The answer to a port request is checked member by member; nothing throws.
TEST(CustomDataChannelImplTest, PortAnswersAreTypeChecked) {
  auto logger = test::CapturingLogger::Install(0);
  // A missing code counts as success, as "{}" shows, while a code of the wrong type (string,
  // array, fraction) is a parse failure and not a server refusal.
  struct Row {
    const char* response;
    const char* event;
  } rows[] = {
      {"{\"code\":0}", "connected 23332"},
      {"{}", "connected 23332"},
      {"{\"code\":3}", "error 23332 102001 create custom datachannel failed, server code=3"},
      {"[]", "error 23332 102001 create custom datachannel failed, server response parse fail"},
      {"42", "error 23332 102001 create custom datachannel failed, server response parse fail"},
      {"{\"code\":\"0\"}", "error 23332 102001 create custom datachannel failed, server response parse fail"},
      {"{\"code\":[1]}", "error 23332 102001 create custom datachannel failed, server response parse fail"},
      {"{\"code\":1.5}", "error 23332 102001 create custom datachannel failed, server response parse fail"},
      {"not json", "error 23332 102001 create custom datachannel failed, server response parse fail"},
  };
  for (const Row& row : rows) {
    // A new observer and channel for each row let the comparison with a one-element list prove
    // that the answer produced exactly one event.
    auto observer = std::make_shared<RecordingChannelObserver>();
    CustomDataChannelImpl channel("cs_android_", 23332, observer, {}, {}, "s");
    channel.OnResponse("{}", row.response);
    EXPECT_EQ(observer->Events(), std::vector<std::string>{row.event}) << row.response;
  }
  // Partners gone: the calls answer false or do nothing, with their warnings.
  CustomDataChannelImpl orphan("cs_", 5, {}, {}, {}, "s");
  EXPECT_EQ(orphan.GetLabel(), "cs_5");
  const uint8_t byte = 1;
  EXPECT_FALSE(orphan.Send(&byte, 1));
  EXPECT_FALSE(logger->Matching("label = cs_5 send failed! datachannel_mgr is nullptr").empty());
  orphan.OnTimeout("{}");
  EXPECT_FALSE(logger->Matching("OnTimeout() create custom datachannel failed").empty());
}

TEST_F(CustomChannelTest, AndroidPortChannelIsConnectedCarriesBytesAndFreesItsPortWhenClosed) {
  Attempt attempt("custom", PeerConnectionConfig{});
  std::string error;
  // Taken before connecting, so that the session lookup is not satisfied by journal entries of
  // earlier tests.
  const int64_t since = Emulator().JournalSeq();
  ASSERT_TRUE(attempt.Connect({"pad-custom"}, &error)) << error;
  const std::string session = MediaSession("pad-custom", since);
  auto observer = std::make_shared<RecordingChannelObserver>();
  // A non-null channel only means the request was accepted locally; whether the port was granted
  // arrives later through the observer.
  auto channel = attempt.channels->CreateCustomChannel(23332, observer, "android");
  ASSERT_TRUE(channel);
  ASSERT_TRUE(observer->WaitFor("connected 23332"));
  // The emulator journals what its answerer got after the answer may have arrived here.
  std::vector<std::string> requests;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((requests = Received(session, "ack")).empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_FALSE(requests.empty()) << "the emulator journalled no port request on \"ack\"";
  // These are plain substring searches, so they depend on the request being written as compact
  // JSON with no space after the colons.
  EXPECT_NE(requests.back().find("\"dest_port\":23332"), std::string::npos) << requests.back();
  EXPECT_NE(requests.back().find("\"label\":\"cs_android_23332\""), std::string::npos);
  EXPECT_NE(requests.back().find("\"type\":\"udp_trans\""), std::string::npos);

  // Seven bytes, two of them unprintable, to show that the payload is carried as bytes and not as
  // readable text only.
  const std::string payload = "hello\x01\x02";
  ASSERT_TRUE(channel->Send(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));
  EXPECT_TRUE(observer->WaitFor("message 23332 " + payload)) << "the answerer echoes custom channels";

  // The same port again, then the limit of three.
  EXPECT_FALSE(attempt.channels->CreateCustomChannel(23332, observer, "android"));
  EXPECT_FALSE(logger_->Matching("ValidateCustomChannelCreation failed - port already exists: 23332").empty());
  // The refused duplicate used up no slot: 23332, 23331 and 7 make three, and port 8 is the first
  // one over the limit.
  auto second = attempt.channels->CreateCustomChannel(23331, observer, "android_broadcast");
  auto third = attempt.channels->CreateCustomChannel(7, observer, "x");
  ASSERT_TRUE(second && third);
  EXPECT_FALSE(attempt.channels->CreateCustomChannel(8, observer, "x"));
  EXPECT_FALSE(logger_->Matching("too many channels (max 3), port: 8").empty());

  // Its own Close reports nothing and gives the port back.
  channel->Close();
  // The count is checked without waiting, so Close() must have removed the channel by the time it
  // returns; only then can 23332 be created again.
  EXPECT_EQ(attempt.channels->CustomChannelCount(), 2u);
  auto again = attempt.channels->CreateCustomChannel(23332, observer, "android");
  ASSERT_TRUE(again);
  EXPECT_TRUE(observer->WaitFor("connected 7"));
  // rfind with position 0 matches only at the start of the string, so this rejects error events
  // without tripping over a message that contains the word.
  for (const auto& e : observer->Events()) EXPECT_EQ(e.rfind("error", 0), std::string::npos) << e;
}

TEST_F(CustomChannelTest, LabeledChannelsOpenWithoutAPortRequest) {
  Attempt attempt("labeled", PeerConnectionConfig{});
  std::string error;
  const int64_t since = Emulator().JournalSeq();
  ASSERT_TRUE(attempt.Connect({"pad-labeled"}, &error)) << error;
  auto observer = std::make_shared<RecordingChannelObserver>();
  // Names of built-in channels and the empty label are refused before anything is opened.
  EXPECT_FALSE(attempt.channels->CreateLabeledChannel("ack", observer));
  EXPECT_FALSE(attempt.channels->CreateLabeledChannel("", observer));
  std::vector<std::shared_ptr<CustomDataChannel>> channels;
  // Ten channels succeed here, so the limit of three for port channels does not apply to labelled
  // ones; a label in use, such as "app3", is still refused.
  for (int i = 0; i < 10; ++i) {
    channels.push_back(attempt.channels->CreateLabeledChannel("app" + std::to_string(i), observer));
    ASSERT_TRUE(channels.back());
  }
  EXPECT_FALSE(attempt.channels->CreateLabeledChannel("app3", observer));
  // Labelled channels have no port and report 0. All ten share this observer, so the first to open
  // satisfies the wait.
  EXPECT_TRUE(observer->WaitFor("connected 0"));
  const std::string session = MediaSession("pad-labeled", since);
  for (const auto& text : Received(session, "ack")) EXPECT_EQ(text.find("udp_trans"), std::string::npos);
}

TEST_F(CustomChannelTest, RefusedUnansweredAndRemotelyClosedChannelsReachTheObserver) {
  Attempt attempt("refused", PeerConnectionConfig{});
  std::string error;
  const int64_t since = Emulator().JournalSeq();
  ASSERT_TRUE(attempt.Connect({"pad-refused"}, &error)) << error;
  const std::string session = MediaSession("pad-refused", since);

  // The code has to be set before the channel is created, because the answerer may reply as soon
  // as the request reaches it.
  SetUdpTransCode(Json::Value(3));
  auto refused = std::make_shared<RecordingChannelObserver>();
  // The returned pointer is dropped at once, yet events are still expected, so the channel's life
  // must not depend on the application holding it.
  ASSERT_TRUE(attempt.channels->CreateCustomChannel(23332, refused, "android"));
  EXPECT_TRUE(refused->WaitFor("error 23332 102001 create custom datachannel failed, server code=3"));

  SetUdpTransCode(Json::Value());  // no answer at all
  auto silent = std::make_shared<RecordingChannelObserver>();
  // Read before the request goes out, so the measured gap can't come out shorter than the real
  // timeout, which must be at least 5 s; the wait below allows up to 20 s.
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(attempt.channels->CreateCustomChannel(23331, silent, "android"));
  ASSERT_TRUE(silent->WaitFor("error 23331 102001 create CustomDataChannel timeout.", 20000));
  EXPECT_GE(silent->At("error 23331 102001 create CustomDataChannel timeout.") - asked,
            std::chrono::milliseconds(5000));

  // The cloud side closes the channel: reported once, its port free again.
  Json::Value body;
  // This is the channel refused above: a refusal reports an error but leaves the channel open, so
  // the remote side can still close it, which is reported with the separate code 102002.
  body["label"] = "cs_android_23332";
  Emulator().Control("POST", "/velk/sessions/" + session + "/close-channel", body);
  EXPECT_TRUE(refused->WaitFor("error 23332 102002 CustomDataChannel is closed."));
  // Checked without a wait, so the port has to be free by the time the observer has heard of the
  // closing.
  EXPECT_TRUE(attempt.channels->ValidateCustomChannelCreation(23332));
}

}  // namespace
}  // namespace velksdk
