/*
 * Drives a ConnectionStateManager with connection events and checks the names, report texts and
 * callbacks that reach its observer. RecordingObserver turns the callbacks into strings in a
 * single list, so their order can be compared as well. One test works without a peer connection;
 * another sets up a real one between two local peers, because the ICE diagnosis reads its
 * statistics. That report arrives on another thread, so the list is guarded by the waiter's mutex
 * and the test waits before reading.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../support/capturing_logger.h"
#include "TestPeer.h"
#include "core/connection/connection_state_manager.h"

namespace velksdk {
namespace {

// Only the reports and the ICE and peer state callbacks are recorded. The description, frame and
// packet callbacks are empty, so they cannot disturb an exact comparison of the list.
class RecordingObserver : public PeerConnectionObserver {
 public:
  void ReportPeerEvent(const std::string& text) override { Add(text); }
  void OnIceConnected() override { Add("ice connected"); }
  void OnIceDisconnected() override { Add("ice disconnected"); }
  void OnIceFailed() override { Add("ice failed"); }
  void OnPeerConnected() override { Add("peer connected"); }
  void OnPeerDisconnected() override { Add("peer disconnected"); }
  void OnPeerFailed() override { Add("peer failed"); }
  void OnLocalDescription(rtc::SdpType, const std::string&) override {}
  void OnRemoteDescription() override {}
  void OnSetSdpFailed(const std::string&) override {}
  void OnFirstFrameRendered(const std::string&, int, int) override {}
  void OnFirstAudioPacketReceived() override {}
  void OnFirstVideoPacketReceived(const std::string&) override {}
  void OnSwitchFirstFrame(const std::string&, uint32_t) override {}
  void OnSsrcMapped(const std::string&, uint32_t) override {}

  // Returns a copy made under the lock, so the caller can walk it while new events arrive.
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(waiter.mutex());
    return events;
  }
  // Takes the lock itself, so it must not be used inside a waiter condition; CountLocked is for
  // that.
  int Count(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(waiter.mutex());
    return CountLocked(prefix);
  }
  // Inside a waiter condition, which holds the lock.
  int CountLocked(const std::string& prefix) const {
    int n = 0;
    // The comparison is true only for a match at the very start, and each true adds 1.
    for (const auto& e : events) n += e.rfind(prefix, 0) == 0;
    return n;
  }
  // Public so that a test can wait for an event; its mutex guards the list below.
  rtc::test::Waiter waiter;

 private:
  void Add(const std::string& e) {
    // Changes go through the waiter so that a test blocked in waitFor can notice the new event.
    waiter.update([&] { events.push_back(e); });
  }
  std::vector<std::string> events;
};

TEST(ConnectionStateManagerTest, StateNames) {
  using M = ConnectionStateManager;
  // A number outside the enum yields a text containing that number. The ranges differ: 6 is a
  // valid ICE connection state but unknown as a peer connection state.
  EXPECT_EQ(M::SignalingStateToString(1), "kHaveLocalOffer");
  EXPECT_EQ(M::SignalingStateToString(7), "Unknown SignalingState(7)");
  EXPECT_EQ(M::IceConnectionStateToString(6), "kIceConnectionClosed");
  EXPECT_EQ(M::IceConnectionStateToString(-1), "Unknown IceConnectionState(-1)");
  EXPECT_EQ(M::PeerConnectionStateToString(3), "kDisconnected");
  EXPECT_EQ(M::PeerConnectionStateToString(6), "Unknown PeerConnectionState(6)");
}

TEST(ConnectionStateManagerTest, StatesReachTheObserverWithTheirReportTexts) {
  auto logger = test::CapturingLogger::Install(0);
  auto observer = std::make_shared<RecordingObserver>();
  ConnectionStateManager manager("s1", observer);
  manager.OnIceConnectionStateChange(rtc::IceConnectionState::kChecking);
  manager.OnIceConnectionStateChange(rtc::IceConnectionState::kConnected);
  // Completed follows connected and is reported as text only; a second "ice connected" would break
  // the expected list.
  manager.OnIceConnectionStateChange(rtc::IceConnectionState::kCompleted);
  manager.OnConnectionStateChange(rtc::PeerConnectionState::kConnected);
  manager.OnIceConnectionStateChange(rtc::IceConnectionState::kDisconnected);
  manager.OnConnectionStateChange(rtc::PeerConnectionState::kFailed);
  manager.OnIceSelectedCandidatePairChanged("host/udp", 5000, "host/udp", 6000, "nominated");
  manager.OnIceCandidateError("127.0.0.1:5000", "stun:x", 701, "timeout");
  // The order matters: each state text comes before the callback it belongs to. The pair change is
  // numbered from 1, and addresses are joined as type, protocol and port, such as "host/udp:5000".
  EXPECT_EQ(observer->Events(),
            (std::vector<std::string>{
                "OnIceConnectionChange = kIceConnectionChecking",
                "OnIceConnectionChange = kIceConnectionConnected", "ice connected",
                "OnIceConnectionChange = kIceConnectionCompleted", "PeerConnectionState: kConnected",
                "peer connected", "OnIceConnectionChange = kIceConnectionDisconnected",
                "ice disconnected", "PeerConnectionState: kFailed", "peer failed",
                "[ICE_DIAG] pair_changed #1 local=host/udp:5000 remote=host/udp:6000 reason=nominated",
                "[ICE_DIAG] candidate_error host=127.0.0.1:5000 url=stun:x error_code=701 "
                "error_text=timeout"}));
  // Without a connection the diagnosis only warns.
  EXPECT_TRUE(logger->AnyContains("Cannot collect ICE diagnostics: PeerConnection is null"));
  // The logger is shared by the whole process, so it is removed before another test runs.
  LogUtils::SetLogger(nullptr);
}

TEST(ConnectionStateManagerTest, OneDiagnosisPerCheckingPeriodOverARealConnection) {
  auto logger = test::CapturingLogger::Install(0);
  auto factory = rtc::test::makeTestFactory();
  ASSERT_TRUE(factory);
  rtc::test::TestPeer client(*factory), cloud(*factory);
  // The channel has to exist before negotiation; without media or a channel there is no transport
  // for ICE to connect.
  ASSERT_TRUE(client.pc->createDataChannel("probe", {}));
  ASSERT_TRUE(rtc::test::TestPeer::negotiate(client, cloud));
  ASSERT_TRUE(client.waitConnected());

  auto observer = std::make_shared<RecordingObserver>();
  ConnectionStateManager manager("s1", observer);
  // The connection is already up, so its own state changes are over. The states below are fed in
  // by hand, and only the statistics are real.
  manager.SetPeerConnection(client.pc);
  // The gathering time is measured between this state and the completed one; the summary must not
  // show it as -1ms.
  manager.OnIceGatheringStateChange(rtc::IceGatheringState::kGathering);
  // Twelve candidates are more than the summary lists: it counts 12 but names ten. The space in
  // "lo net" becomes "_", which keeps the space as a separator between fields.
  for (int i = 0; i < 12; ++i) manager.OnLocalCandidateGathered("lo net", "lan", "udp", "127.0.0.1");
  manager.OnIceGatheringStateChange(rtc::IceGatheringState::kComplete);
  manager.OnIceConnectionStateChange(rtc::IceConnectionState::kChecking);
  manager.OnIceConnectionStateChange(rtc::IceConnectionState::kConnected);
  // A second connected state without a new checking state must not start another diagnosis.
  manager.OnIceConnectionStateChange(rtc::IceConnectionState::kConnected);
  ASSERT_TRUE(observer->waiter.waitFor([&] {
    return observer->CountLocked("[ICE_DIAG] cost=") >= 1;
  }));
  // The report comes on the signalling thread; a later status line cannot overtake it.
  bool statsDone = false;
  rtc::test::Waiter done;
  // This request queues behind those the manager has already made. Once its callback has run, a
  // second diagnosis would have arrived too, so the count of 1 below is final.
  manager.CollectStatsNew(client.pc, [&](std::shared_ptr<const rtc::StatsReport>) {
    done.update([&] { statsDone = true; });
  });
  ASSERT_TRUE(done.waitFor([&] { return statsDone; }));
  EXPECT_EQ(observer->Count("[ICE_DIAG] cost="), 1);
  std::string summary;
  for (const auto& e : observer->Events()) {
    if (e.rfind("[ICE_DIAG] cost=", 0) == 0) summary = e;
  }
  const std::string tenEntries =
      "candidates=12(lo_net/udp,lo_net/udp,lo_net/udp,lo_net/udp,lo_net/udp,lo_net/udp,"
      "lo_net/udp,lo_net/udp,lo_net/udp,lo_net/udp)";
  EXPECT_NE(summary.find(tenEntries), std::string::npos) << summary;
  EXPECT_EQ(summary.find("gathering=-1ms"), std::string::npos) << summary;
  EXPECT_TRUE(logger->AnyContains("[s1] [ICE_DIAG] cost="));
  EXPECT_NE(summary.find(" diagnosis="), std::string::npos) << summary;
  client.pc->close();
  cloud.pc->close();
  LogUtils::SetLogger(nullptr);
}

}  // namespace
}  // namespace velksdk
