#include <gtest/gtest.h>

#include <gst/gst.h>
#include <malloc.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../../support/capturing_logger.h"
#include "ProcessCounters.h"
#include "VelkAnswerer.h"
#include "core/peer/peer_connection_client.h"

namespace velksdk {
namespace {

using test::Attempt;
using test::RecordingPeerObserver;

class PeerConnectionClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
    logger_ = test::CapturingLogger::Install(0);
  }
  // The signalling states the client logged, in order.
  std::vector<std::string> SignalingStates() const {
    std::vector<std::string> states;
    for (const auto& line : logger_->Matching("SignalingState: ")) {
      states.push_back(line.message.substr(line.message.find(": ") + 2));
    }
    return states;
  }
  std::shared_ptr<test::CapturingLogger> logger_;
};

size_t Position(const std::string& text, const std::string& what) {
  const size_t at = text.find(what);
  return at == std::string::npos ? text.size() + 1 : at;
}

TEST_F(PeerConnectionClientTest, ConnectsToTheAnswererOpensTheSixChannelsAndShowsTheInstance) {
  Attempt attempt("main", PeerConnectionConfig{});
  auto frames = std::make_shared<test::CountingFrameObserver>();
  attempt.client->Initialize();
  ASSERT_TRUE(attempt.client->IsInitialized());
  attempt.client->SetVideoObserver(frames);
  EXPECT_EQ(attempt.client->GetSignalingState(), kPeerStable);
  ASSERT_TRUE(attempt.Offer(1));

  const std::string offer = attempt.observer->Offer();
  // Video, audio, application, all in one BUNDLE group led by the video section.
  EXPECT_LT(Position(offer, "m=video"), Position(offer, "m=audio"));
  EXPECT_LT(Position(offer, "m=audio"), Position(offer, "m=application"));
  EXPECT_NE(offer.find("a=group:BUNDLE video0 audio1 application2"), std::string::npos) << offer;
  // Lost packets are asked for (generic NACK) and come back on RTX.
  EXPECT_NE(offer.find(" nack\r\n"), std::string::npos) << offer;
  EXPECT_NE(offer.find("rtx/90000"), std::string::npos) << offer;
  EXPECT_NE(offer.find("apt=96"), std::string::npos) << offer;
  EXPECT_FALSE(logger_->Matching("disable_pli=0 max_wait_keyframe_ms=200 max_wait_frame_ms=3000").empty());
  EXPECT_EQ(attempt.client->GetSignalingState(), kPeerHaveLocalOffer);

  std::string error;
  ASSERT_TRUE(attempt.Answer({"pad-main-1"}, &error)) << error;
  ASSERT_TRUE(attempt.observer->WaitFor("remote description"));
  EXPECT_TRUE(attempt.client->CanAcceptRemoteDescription());
  // How long ICE and the channels take is no promise: a loaded machine takes longer.
  ASSERT_TRUE(attempt.observer->WaitFor("peer connected", 60000)) << "the answered connection never connected";
  EXPECT_EQ(attempt.client->GetSignalingState(), kPeerStable);
  EXPECT_EQ(SignalingStates(), (std::vector<std::string>{"kHaveLocalOffer", "kStable"}));

  EXPECT_TRUE(attempt.opened->Wait(60000)) << "not all six channels opened";
  for (const char* label : {"hb", "km", "ack", "cd", "svr", "cloud_device"}) {
    EXPECT_EQ(attempt.client->GetDataChannelState(label), rtc::DataChannelState::kOpen) << label;
  }
  EXPECT_TRUE(attempt.observer->WaitFor("ssrc mapped pad-main-1"));
  EXPECT_TRUE(frames->WaitFrames("pad-main-1", 10)) << "frames of the instance, named by its id";
  EXPECT_TRUE(attempt.observer->WaitFor("first frame pad-main-1 320x240"));
  EXPECT_TRUE(attempt.observer->WaitFor("first video packet pad-main-1"));
  EXPECT_EQ(attempt.observer->Count("event: [ICE_DIAG] cost="), 1);
  attempt.Close();
  EXPECT_TRUE(logger_->Matching("PeerConnectionFactory disposed, session: main").size() == 1);
}

TEST_F(PeerConnectionClientTest, WithoutAudioTheOfferHasNoAudioLine) {
  PeerConnectionConfig config;
  config.audio_enabled = false;
  Attempt attempt("noaudio", config);
  ASSERT_TRUE(attempt.Offer(2));
  const std::string offer = attempt.observer->Offer();
  EXPECT_EQ(offer.find("m=audio"), std::string::npos) << offer;
  EXPECT_LT(Position(offer, "m=video"), Position(offer, "m=application"));
  EXPECT_FALSE(logger_->Matching("SDP will have NO audio m-line").empty());
  EXPECT_FALSE(attempt.client->SetRemoteAudioPlaybackEnabled(true));
  EXPECT_FALSE(logger_->Matching("SetRemoteAudioPlaybackEnabled() audio is disabled by config").empty());
}

TEST_F(PeerConnectionClientTest, LiteStreamsOfferIsTrimmedAndEveryInstanceStreams) {
  PeerConnectionConfig config;
  config.audio_enabled = false;
  config.nack_delay_opt = true;
  Attempt attempt("lite", config);
  auto frames = std::make_shared<test::CountingFrameObserver>();
  attempt.client->Initialize();
  attempt.client->SetVideoObserver(frames);
  ASSERT_TRUE(attempt.Offer(3));
  const std::string offer = attempt.observer->Offer();
  EXPECT_EQ(offer.find("a=sendrecv"), std::string::npos) << "receive-only in lite mode";
  EXPECT_EQ(offer.find("nack"), std::string::npos) << offer;
  // Only the text handed to the session is trimmed; the connection keeps its own offer.
  EXPECT_NE(attempt.client->GetPeerConnection()->localDescription()->sdp.find("nack"), std::string::npos);
  EXPECT_EQ(attempt.client->GetPeerConnection()->localDescription()->sdp.find("rtx/"), std::string::npos)
      << "lite sessions go without NACK, so without retransmission";
  // Their receive streams ask for no key frame when starved and wait 30 s and 60 s for frames.
  EXPECT_FALSE(logger_->Matching("disable_pli=1 max_wait_keyframe_ms=30000 max_wait_frame_ms=60000").empty());
  std::string error;
  const std::vector<std::string> ids = {"pad-lite-a", "pad-lite-b", "pad-lite-c"};
  ASSERT_TRUE(attempt.Answer(ids, &error)) << error;
  ASSERT_TRUE(attempt.observer->WaitFor("peer connected", 10000));
  for (const auto& id : ids) EXPECT_TRUE(frames->WaitFrames(id, 5)) << id;
  EXPECT_FALSE(logger_->Matching("[lite_streams] stripping answer SDP").empty());
  // Frames go to rendering without a playout delay.
  guint latency = 1;
  g_object_get(attempt.client->GetPeerConnection()->webrtcbin(), "latency", &latency, nullptr);
  EXPECT_EQ(latency, 0u);

  // A stream switch: the SSRC of one instance now carries another; its buffer is
  // cleared and its frames are named after the new instance from the next key frame on.
  uint32_t ssrc = 0;
  for (const auto& event : attempt.observer->Events()) {
    if (event.rfind("ssrc mapped pad-lite-b ", 0) == 0) ssrc = std::stoul(event.substr(23));
  }
  ASSERT_NE(ssrc, 0u);
  EXPECT_TRUE(attempt.client->UpdateInstanceIdBySsrc(ssrc, "pad-lite-z"));
  attempt.client->ArmSwitchFrameWatch(ssrc);
  EXPECT_TRUE(frames->WaitFrames("pad-lite-z", 5));
  EXPECT_TRUE(attempt.observer->WaitFor("switch first frame pad-lite-z " + std::to_string(ssrc)));
  EXPECT_FALSE(attempt.client->UpdateInstanceIdBySsrc(12345, "pad-none"));
}

TEST_F(PeerConnectionClientTest, BeforeInitialiseEveryOperationAnswersAsForAMissingConnection) {
  auto observer = std::make_shared<RecordingPeerObserver>();
  auto client = std::make_shared<PeerConnectionClient>(observer, "early", PeerConnectionConfig{});
  EXPECT_EQ(client->GetDataChannelState("ack"), rtc::DataChannelState::kClosed);
  EXPECT_FALSE(client->Send("ack", std::string("{}")));
  EXPECT_EQ(client->GetSignalingState(), kPeerNone);
  EXPECT_FALSE(logger_->Matching("GetSignalingState() peer_connection_ is null").empty());
  EXPECT_FALSE(client->CanAcceptRemoteDescription());
  EXPECT_FALSE(client->SetRemoteDescription("v=0\r\n"));
  client->MarkSsrcInvalid(5);
  EXPECT_FALSE(logger_->Matching("MarkSsrcInvalid() PeerConnectionClient not initialized").empty());
  client->Close();  // does nothing

  client->Initialize();
  client->Initialize();
  EXPECT_EQ(logger_->Matching("Already initialized").size(), 1u);
  client->Close();
  // A closed client has no factory any more: the failure reaches the session.
  client->Initialize();
  EXPECT_FALSE(client->IsInitialized());
  EXPECT_TRUE(observer->WaitFor("sdp failed: Failed to initialize PeerConnectionFactory", 1000));
}

TEST(PeerSignalingStateTest, LayerStatesMapToTheStandardNumbering) {
  const std::pair<rtc::SignalingState, PeerSignalingState> rows[] = {
      {rtc::SignalingState::kStable, kPeerStable},
      {rtc::SignalingState::kHaveLocalOffer, kPeerHaveLocalOffer},
      {rtc::SignalingState::kHaveLocalPrAnswer, kPeerHaveLocalPrAnswer},
      {rtc::SignalingState::kHaveRemoteOffer, kPeerHaveRemoteOffer},
      {rtc::SignalingState::kHaveRemotePrAnswer, kPeerHaveRemotePrAnswer},
      {rtc::SignalingState::kClosed, kPeerClosed}};
  for (const auto& [layer, peer] : rows) {
    EXPECT_EQ(PeerConnectionClient::MapSignalingState(static_cast<int>(layer)), peer);
  }
  EXPECT_EQ(kPeerHaveLocalPrAnswer, 3);
  EXPECT_EQ(kPeerHaveRemoteOffer, 2);
  EXPECT_EQ(PeerConnectionClient::MapSignalingState(9), kPeerNone);
  EXPECT_EQ(PeerConnectionClient::MapSignalingState(-1), kPeerNone);
}

TEST_F(PeerConnectionClientTest, AConnectionClosedUnderTheClientTakesNoAnswer) {
  Attempt attempt("closedpc", PeerConnectionConfig{});
  ASSERT_TRUE(attempt.Offer(1));
  attempt.client->GetPeerConnection()->close();
  EXPECT_FALSE(attempt.client->CanAcceptRemoteDescription());
  EXPECT_FALSE(
      logger_->Matching("CanAcceptRemoteDescription() PC in invalid state for SDP: 5").empty());
}

TEST_F(PeerConnectionClientTest, AnswersThatCannotBeUsedReachTheSessionAsSdpFailures) {
  Attempt attempt("badanswer", PeerConnectionConfig{});
  ASSERT_TRUE(attempt.Offer(1));
  EXPECT_FALSE(attempt.client->SetRemoteDescription("not an sdp"));
  EXPECT_TRUE(attempt.observer->WaitFor(
      "sdp failed: Failed to create SessionDescriptionInterface: the text does not start with v=0",
      1000));
  // Readable, but it answers nothing that was offered.
  const std::string foreign =
      "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 0\r\nc=IN IP4 0.0.0.0\r\na=mid:zz\r\na=rtpmap:0 PCMU/8000\r\n";
  EXPECT_TRUE(attempt.client->SetRemoteDescription(foreign));
  EXPECT_TRUE(attempt.observer->WaitFor("sdp failed: SetRemoteDescription failed:"));
}

TEST_F(PeerConnectionClientTest, FiftyConnectCloseCyclesGiveBackThreadsDescriptorsAndMemory) {
  using orvo::test::ProcessCounters;
  logger_ = test::CapturingLogger::Install(2);  // per-cycle trace lines would be counted as memory
  // Under load, contended threads make glibc open further malloc arenas, which
  // reads as growth though nothing leaks: one arena keeps the figure honest.
  mallopt(M_ARENA_MAX, 1);
  auto cycle = [](int i) {
    Attempt attempt("cycle" + std::to_string(i), PeerConnectionConfig{});
    if (!attempt.Offer(1)) return false;
    std::string error;
    if (!attempt.Answer({"pad-cycle"}, &error)) return false;
    return attempt.observer->WaitFor("peer connected", 60000) && attempt.opened->Wait(60000);
  };
  // Plugins, the DTLS certificate and the allocator's arenas stay for the process.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(cycle(i));
  malloc_trim(0);
  const ProcessCounters baseline = ProcessCounters::now();
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(cycle(100 + i)) << "cycle " << i;
  ProcessCounters after;
  const bool settled = orvo::test::waitUntil([&] {
    malloc_trim(0);
    after = ProcessCounters::now();
    // Fewer than before is no leak: the baseline may still count threads of
    // the warm-up's last connection that end a little later.
    return after.threads - baseline.threads <= 2 && after.fileDescriptors - baseline.fileDescriptors <= 2;
  }, std::chrono::seconds(60));
  EXPECT_TRUE(settled) << "before " << baseline.describe() << ", after " << after.describe()
                       << ", threads " << orvo::test::threadNames();
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // The sanitizers keep freed memory in quarantine: resident size says nothing there.
  EXPECT_LT(after.rssKb - baseline.rssKb, 20 * 1024) << baseline.describe() << " -> " << after.describe();
#endif
}

}  // namespace
}  // namespace velksdk
