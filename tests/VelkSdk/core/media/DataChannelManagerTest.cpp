/*
 * Tests the data channel manager first on its own, then over a live connection between two peers
 * in one process. The fixture creates the default channels on the client, negotiates, and keeps
 * the cloud side's end of each channel by label, so a test acts through the manager and checks the
 * effect at the far end. Channels must be created before negotiation, and the manager is released
 * before the connections close. One state counter per label shows that the observer given at
 * creation is really notified.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../support/capturing_logger.h"
#include "../../support/RemoteChannels.h"
#include "TestPeer.h"
#include "core/media/data_channel_manager.h"

namespace velksdk {
namespace {

// Both the creation loop in SetUp and the wait for the remote ends use this list, so the two sides
// cannot disagree about which labels to expect.
const char* const kDefaults[] = {"hb", "km", "ack", "cd", "svr", "cloud_device"};

// Counts the state changes one channel reports.
class StateCounter : public rtc::DataChannelObserver {
 public:
  void onStateChange() override {
    // The increment goes through waiter_ because Changes() reads the count under that object's
    // mutex, and notifications may arrive on another thread than the test's.
    waiter_.update([&] { ++changes_; });
  }
  void onMessage(const rtc::DataBuffer&) override {}
  int Changes() {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return changes_;
  }

 private:
  rtc::test::Waiter waiter_;
  int changes_ = 0;
};

// Only km and hb trade reliability for speed: both are unordered, with no resend for km and one
// for hb. The rest, including a label outside the defaults such as cs_android_23332, are ordered
// and have no resend limit.
TEST(DataChannelManagerConfigTest, SettingsByLabel) {
  const struct {
    const char* label;
    bool ordered;
    std::optional<int> maxRetransmits;
  } cases[] = {{"km", false, 0},          {"hb", false, 1},        {"ack", true, std::nullopt},
               {"cd", true, std::nullopt}, {"svr", true, std::nullopt},
               {"cloud_device", true, std::nullopt}, {"cs_android_23332", true, std::nullopt}};
  for (const auto& c : cases) {
    const rtc::DataChannelInit init = DataChannelManager::MakeChannelConfig(c.label);
    EXPECT_EQ(init.ordered, c.ordered) << c.label;
    EXPECT_EQ(init.maxRetransmits, c.maxRetransmits) << c.label;
    // WebRTC does not allow a lifetime limit together with a resend limit on one channel, so this
    // must stay unset where maxRetransmits is given.
    EXPECT_FALSE(init.maxPacketLifeTimeMs.has_value()) << c.label;
    EXPECT_FALSE(init.negotiated) << c.label;
    EXPECT_TRUE(init.protocol.empty()) << c.label;
  }
}

// With a null connection each call has to fail by its return value: creation gives nullptr, the
// state reads closed and sending returns false.
TEST(DataChannelManagerConfigTest, WithoutAPeerConnectionNothingIsCreated) {
  auto logger = test::CapturingLogger::Install(0);
  DataChannelManager manager("s1", nullptr);
  EXPECT_EQ(manager.CreateDataChannel("ack", std::make_shared<StateCounter>()), nullptr);
  EXPECT_TRUE(logger->AnyContains("PeerConnection is nullptr!"));
  EXPECT_EQ(manager.GetDataChannelState("ack"), rtc::DataChannelState::kClosed);
  EXPECT_FALSE(manager.Send("ack", "x"));
  LogUtils::SetLogger(nullptr);
}

// The six default channels between two real webrtcbin peers.
class DataChannelManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logger_ = test::CapturingLogger::Install(0);
    factory_ = rtc::test::makeTestFactory();
    ASSERT_TRUE(factory_);
    client_ = std::make_unique<rtc::test::TestPeer>(*factory_);
    cloud_ = std::make_unique<rtc::test::TestPeer>(*factory_);
    manager_ = std::make_unique<DataChannelManager>("s1", client_->pc);
    for (const char* label : kDefaults) {
      auto counter = std::make_shared<StateCounter>();
      counters_[label] = counter;
      ASSERT_TRUE(manager_->CreateDataChannel(label, counter)) << label;
    }
    // Runs after the channels exist, because an offer describes a data transport only if a channel
    // has been created by then.
    ASSERT_TRUE(rtc::test::TestPeer::negotiate(*client_, *cloud_));
    remote_ = test::OpenRemoteChannels(*cloud_, kDefaults);
    ASSERT_FALSE(remote_.empty()) << "the six channels did not open on the cloud side";
  }
  void TearDown() override {
    remote_.clear();
    manager_.reset();
    // TearDown also runs when an ASSERT in SetUp stopped early, so either peer may still be null
    // here.
    if (client_) client_->pc->close();
    if (cloud_) cloud_->pc->close();
    LogUtils::SetLogger(nullptr);
  }

  std::shared_ptr<test::CapturingLogger> logger_;
  std::unique_ptr<rtc::PeerConnectionFactory> factory_;
  std::unique_ptr<rtc::test::TestPeer> client_, cloud_;
  std::unique_ptr<DataChannelManager> manager_;
  std::map<std::string, std::shared_ptr<StateCounter>> counters_;
  test::RemoteChannels remote_;
};

TEST_F(DataChannelManagerTest, SixChannelsOpenWithTheirSettingsAndCarryBinaryMessages) {
  for (const char* label : kDefaults) {
    rtc::test::Waiter waiter;
    // The cloud side was already seen open in SetUp, but the client's end may reach that state
    // later, hence the wait.
    ASSERT_TRUE(waiter.waitFor(
        [&] { return manager_->GetDataChannelState(label) == rtc::DataChannelState::kOpen; }))
        << label;
    // Read at the receiving end, which shows that the settings crossed the connection and were not
    // merely stored by the client.
    const auto& channel = remote_[label]->channel();
    const auto init = DataChannelManager::MakeChannelConfig(label);
    EXPECT_EQ(channel->ordered(), init.ordered) << label;
    EXPECT_EQ(channel->maxRetransmits(), init.maxRetransmits) << label;
    EXPECT_GE(counters_[label]->Changes(), 1) << label;
  }
  const std::string json = R"({"type":"keys_clean"})";
  ASSERT_TRUE(manager_->Send("ack", json));
  ASSERT_TRUE(remote_["ack"]->waitMessages(1));
  // Even JSON text travels as a binary message.
  EXPECT_TRUE(remote_["ack"]->messages()[0].binary);
  EXPECT_EQ(remote_["ack"]->messages()[0].data, json);

  EXPECT_FALSE(manager_->Send("ack", ""));
  // A null pointer is refused although the length given is 4, so the length alone does not decide.
  EXPECT_FALSE(manager_->Send("ack", nullptr, 4));
  EXPECT_FALSE(manager_->Send("never", "x"));
  EXPECT_TRUE(logger_->AnyContains("Send() label=never channel not found"));
  EXPECT_EQ(manager_->GetDataChannelState("never"), rtc::DataChannelState::kClosed);
  EXPECT_TRUE(logger_->AnyContains("GetDataChannelState() label=never channel not found"));
}

TEST_F(DataChannelManagerTest, ClosedChannelLeavesTheTableAndTheOthersStayOpen) {
  manager_->CloseDataChannel("svr");
  ASSERT_TRUE(remote_["svr"]->waitState(rtc::DataChannelState::kClosed));
  EXPECT_EQ(manager_->GetDataChannelState("svr"), rtc::DataChannelState::kClosed);
  EXPECT_FALSE(manager_->Send("svr", "x"));
  // The label has left the table by now, so a second close finds nothing, logs that and returns.
  manager_->CloseDataChannel("svr");
  EXPECT_TRUE(logger_->AnyContains("CloseDataChannel() dataChannel=null label=svr"));
  ASSERT_TRUE(manager_->Send("cd", "still"));
  ASSERT_TRUE(remote_["cd"]->waitMessages(1));
}

TEST_F(DataChannelManagerTest, ChannelCreatedAgainUnderItsLabelRetiresTheEarlierOne) {
  auto replacement = std::make_shared<StateCounter>();
  // A weak pointer watches the first observer without keeping it alive. The next line drops the
  // fixture's own reference, so expiry right after the new channel is created shows that the
  // manager side has let go of it too.
  std::weak_ptr<StateCounter> earlier = counters_["hb"];
  counters_.erase("hb");
  ASSERT_TRUE(manager_->CreateDataChannel("hb", replacement));
  EXPECT_TRUE(earlier.expired());
  ASSERT_TRUE(remote_["hb"]->waitState(rtc::DataChannelState::kClosed));
}

}  // namespace
}  // namespace velksdk
