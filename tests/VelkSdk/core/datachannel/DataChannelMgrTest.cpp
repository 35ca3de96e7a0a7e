/*
 * Runs the client's data channel manager over a peer connection to a second peer that plays the
 * cloud. SetUp opens the channels on both sides before a test body starts. Outgoing messages are
 * then read from the remote channels, while incoming ones are sent with CloudSends and show up as
 * pushes in the recording observer or as events in a send callback. Recorded lists are changed
 * through a waiter, so tests wait on a condition instead of sleeping.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../../support/capturing_logger.h"
#include "../../support/RemoteChannels.h"
#include "TestPeer.h"
#include "core/datachannel/data_channel_mgr.h"
#include "core/datachannel/message_builder.h"
#include "core/media/data_channel_manager.h"
#include "utils/string_util.h"

namespace velksdk {
namespace {

// Labels expected to open on the cloud side after CreateDefaultChannels. The flood test also walks
// this list.
const char* const kDefaults[] = {"hb", "km", "ack", "cd", "svr", "cloud_device"};

struct Push {
  std::string label, message, instance;
};

class RecordingSessionCore : public IDataChannelMgrObserver {
 public:
  void OnPushMessage(const std::string& label, Json::Value& message,
                     const std::string& instanceId) override {
    // The message is stored as text at once, so the record does not depend on the caller's
    // Json::Value, which arrives by reference.
    waiter.update([&] { pushes.push_back({label, StringUtil::ToJsonString(message), instanceId}); });
  }
  void OnAllDataChannelsOpened() override {
    waiter.update([&] { ++opened; });
  }
  rtc::test::Waiter waiter;
  std::vector<Push> pushes;
  int opened = 0;
};

// Writes progress as short strings, such as "a 1/3" for a partial answer and "done {...}" for the
// final one. It returns true each time, so the wait goes on until all expected answers are in.
class Progress : public SendCallback {
 public:
  bool OnPartialResponse(const std::string&, const std::string&, const std::string& instanceId,
                         int received, int expected) override {
    waiter.update([&] {
      events.push_back(instanceId + " " + std::to_string(received) + "/" + std::to_string(expected));
    });
    return true;
  }
  void OnResponse(const std::string&, const std::string& response) override {
    waiter.update([&] { events.push_back("done " + response); });
  }
  void OnTimeout(const std::string&) override {
    waiter.update([&] { events.push_back("timeout"); });
  }
  rtc::test::Waiter waiter;
  std::vector<std::string> events;
};

// The client's six channels against a cloud-side webrtcbin peer.
class DataChannelMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logger_ = test::CapturingLogger::Install(0);
    worker_.start();
    factory_ = rtc::test::makeTestFactory();
    ASSERT_TRUE(factory_);
    client_ = std::make_unique<rtc::test::TestPeer>(*factory_);
    cloud_ = std::make_unique<rtc::test::TestPeer>(*factory_);
    // Built on the client's peer connection, so the peers have to exist first.
    table_ = std::make_shared<DataChannelManager>("s1", client_->pc);
    core_ = std::make_shared<RecordingSessionCore>();
    mgr_ = std::make_shared<DataChannelMgr>(
        "s1", table_, [this](int64_t delay) { delays_.push_back(delay); }, core_, &worker_,
        [this](const std::string& line) { reported_.push_back(line); });
    // Comes before negotiation because an offer made without any data channel would carry no
    // section for them.
    mgr_->CreateDefaultChannels();
    ASSERT_TRUE(rtc::test::TestPeer::negotiate(*client_, *cloud_)) << "the descriptions were not made and applied";
    remote_ = test::OpenRemoteChannels(*cloud_, kDefaults);
    ASSERT_FALSE(remote_.empty()) << "the six channels did not open on the cloud side within 60 s";
    // The cloud side being open does not prove that the client has been told, so the client's own
    // report is awaited as well.
    ASSERT_TRUE(core_->waiter.waitFor([&] { return core_->opened >= 1; }, 60000))
        << "the client's channels were not all reported open within 60 s";
  }
  // Also runs when an assertion stopped SetUp halfway, hence the checks on the peers. The channels
  // and the manager go before the connections close, and the worker stops last because the manager
  // was given a pointer to it.
  void TearDown() override {
    remote_.clear();
    mgr_.reset();
    table_.reset();
    if (client_) client_->pc->close();
    if (cloud_) cloud_->pc->close();
    worker_.stop();
    // Applies to every test of this fixture: a payload containing SECRET may travel over a channel
    // but must not appear in a log line. Checking after the shutdown covers lines logged while
    // closing too.
    EXPECT_FALSE(logger_->AnyContains("SECRET")) << "a secret reached the log";
    LogUtils::SetLogger(nullptr);
  }

  // Sends a text frame; the flag false means not binary. A failed assertion here marks the test as
  // failed but returns only from this helper.
  void CloudSends(const std::string& label, const std::string& text) {
    ASSERT_TRUE(remote_[label]->channel()->send({text, false})) << label;
  }
  // Waits for at least this many pushes, so a test that needs an exact number has to check it
  // afterwards.
  bool WaitPushes(size_t count) {
    return core_->waiter.waitFor([&] { return core_->pushes.size() >= count; });
  }
  // Copies under the waiter's mutex, since pushes may still be arriving.
  std::vector<Push> Pushes() {
    std::lock_guard<std::mutex> lock(core_->waiter.mutex());
    return core_->pushes;
  }

  std::shared_ptr<test::CapturingLogger> logger_;
  rtc::TaskThread worker_{"velk_dc_worker"};
  std::unique_ptr<rtc::PeerConnectionFactory> factory_;
  std::unique_ptr<rtc::test::TestPeer> client_, cloud_;
  std::shared_ptr<DataChannelManager> table_;
  std::shared_ptr<RecordingSessionCore> core_;
  std::shared_ptr<DataChannelMgr> mgr_;
  test::RemoteChannels remote_;
  std::vector<int64_t> delays_;
  std::vector<std::string> reported_;
};

TEST_F(DataChannelMgrTest, InputAndControlMessagesArriveAsBinaryOnTheirChannels) {
  ASSERT_TRUE(mgr_->SendKeyMouseMessage(MessageBuilder::BuildMouseMoveMessage(10, 20)));
  ASSERT_TRUE(mgr_->SendToChannel("cloud_device", MessageBuilder::BuildSetMasterMessage("i1", true)));
  ASSERT_TRUE(mgr_->SendToChannel("cloud_device", MessageBuilder::BuildTransMessage("p", "m")));
  // The pasted text has to reach the cloud whole, as checked below, while TearDown checks that it
  // stayed out of the log.
  ASSERT_TRUE(mgr_->SendAckMessage(MessageBuilder::BuildPasteTextMessage("SECRET paste")));
  ASSERT_TRUE(remote_["km"]->waitMessages(1));
  EXPECT_TRUE(remote_["km"]->messages()[0].binary);
  // Keys come out in sorted order, which makes comparison with a fixed string possible.
  EXPECT_EQ(remote_["km"]->messages()[0].data, R"({"type":"mousemove_v2","x":10,"y":20})");
  ASSERT_TRUE(remote_["cloud_device"]->waitMessages(2));
  ASSERT_TRUE(remote_["ack"]->waitMessages(1));
  EXPECT_EQ(remote_["ack"]->messages()[0].data,
            R"({"data":{"content":"SECRET paste","type":"paste"},"seq":10000})");
  // Group-control commands reach the report log; other texts do not.
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_NE(reported_[0].find("set_master"), std::string::npos);
}

TEST_F(DataChannelMgrTest, AcknowledgedMessageToThreeInstancesCompletesOverTheChannel) {
  auto progress = std::make_shared<Progress>();
  ASSERT_TRUE(mgr_->SendAckMessageWithCallback(MessageBuilder::BuildPauseStreamingMessage(""),
                                               progress, 3, {"a", "b", "c"}));
  ASSERT_TRUE(remote_["ack"]->waitMessages(1));
  EXPECT_EQ(remote_["ack"]->messages()[0].data,
            R"({"data":{"op":"pause","type":"game_op"},"seq":10000,"user_list":["a","b","c"]})");
  for (const char* who : {"a", "b", "c"}) {
    // The "user" field tells the manager which instance answered and comes back as the first word
    // of each progress event.
    CloudSends("ack", std::string(R"({"seq":10000,"data":{"code":0},"user":")") + who + "\"}");
  }
  ASSERT_TRUE(progress->waiter.waitFor([&] { return progress->events.size() >= 4; }));
  std::lock_guard<std::mutex> lock(progress->waiter.mutex());
  // Three partial answers and the final response make four events. Their order is fixed because
  // all the answers use one ordered channel.
  EXPECT_EQ(progress->events, (std::vector<std::string>{"a 1/3", "b 2/3", "c 3/3",
                                                        R"(done {"code":0})"}));
}

// Six texts go in and four pushes come out: the screen info on "km" and the answer with empty data
// are dropped. No message with number 99 or 98 was sent, so those answers match no callback, and
// their "data" is pushed without the envelope.
TEST_F(DataChannelMgrTest, PushesReachTheSessionCoreAndUnmatchedAnswersArePushedAsData) {
  CloudSends("svr", R"({"type":"server_info","user":"i1"})");
  CloudSends("km", R"({"screen_width":1,"screen_height":2,"orientation":0})");
  CloudSends("ack", R"({"seq":99,"data":{"type":"x"}})");
  CloudSends("ack", R"({"seq":99,"data":{}})");
  CloudSends("ack", R"({"seq":98,"data":{"type":"after"}})");  // "ack" is ordered
  CloudSends("svr", R"({"type":"metric","metric_sig_key":"SECRET-KEY"})");
  ASSERT_TRUE(WaitPushes(4));
  // Channels are independent streams: look pushes up by what they carry.
  std::map<std::string, Push> byMessage;
  for (const auto& push : Pushes()) byMessage[push.message] = push;
  EXPECT_EQ(Pushes().size(), 4u);
  ASSERT_TRUE(byMessage.count(R"({"type":"server_info","user":"i1"})"));
  EXPECT_EQ(byMessage[R"({"type":"server_info","user":"i1"})"].label, "svr");
  EXPECT_EQ(byMessage[R"({"type":"server_info","user":"i1"})"].instance, "i1");
  ASSERT_TRUE(byMessage.count(R"({"type":"x"})"));
  EXPECT_EQ(byMessage[R"({"type":"x"})"].label, "ack");
  EXPECT_EQ(byMessage[R"({"type":"x"})"].instance, "");
  EXPECT_TRUE(byMessage.count(R"({"type":"after"})"));
  // The key must still reach the observer in full; only the log has to leave it out.
  bool secretPushed = false;
  for (const auto& [message, push] : byMessage) {
    secretPushed |= message.find("metric_sig_key") != std::string::npos && push.label == "svr";
  }
  EXPECT_TRUE(secretPushed);
  EXPECT_TRUE(logger_->AnyContains("Empty data in ack message - seq: 99"));
}

TEST_F(DataChannelMgrTest, MalformedAndFuzzedTextsOnEveryChannelAreDroppedAndTheSessionGoesOn) {
  // A fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(7);
  const std::string alphabet = "{}[]\":,0123456789seqdatauser \\";
  std::vector<std::string> texts = {"[]", "42", R"({"seq":"x"})", R"({"user":{}})", "{"};
  for (int i = 0; i < 1000; ++i) {
    // Lengths run from 1 to 24 characters. With the five fixed texts, each channel receives 1005
    // texts and then one binary message.
    std::string text(1 + random() % 24, ' ');
    for (auto& c : text) c = alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  for (const char* label : kDefaults) {
    for (const auto& text : texts) {
      // Reports a failed send without leaving the loop, so the other channels are still tried.
      if (!remote_[label]->channel()->send({text, false})) ADD_FAILURE() << label;
    }
    remote_[label]->channel()->send({"binary", true});
  }
  // Each channel is ordered per label except km and hb; a marker after the flood on a
  // reliable channel shows the observer has worked through it.
  const size_t before = Pushes().size();
  CloudSends("svr", R"({"type":"marker"})");
  ASSERT_TRUE(core_->waiter.waitFor(
      [&] {
        // Reads the list directly, because Pushes() takes the waiter's own mutex.
        for (const auto& p : core_->pushes) {
          if (p.message == R"({"type":"marker"})") return true;
        }
        return false;
      },
      30000));
  for (const auto& push : Pushes()) {
    // Some random texts may happen to be valid objects and get through, so the check is on shape
    // and not on number: whatever is pushed must be a JSON object.
    EXPECT_EQ(push.message.front(), '{') << push.label << " " << push.message;
  }
  EXPECT_GE(Pushes().size(), before + 1);
  EXPECT_TRUE(logger_->AnyContains("OnMessage failed - binary message not supported, label: svr"));
  // After the flood the client must still be able to send.
  ASSERT_TRUE(mgr_->SendKeyMouseMessage(MessageBuilder::BuildMouseMoveMessage(1, 1)));
  ASSERT_TRUE(remote_["km"]->waitMessages(1));
}

}  // namespace
}  // namespace velksdk
