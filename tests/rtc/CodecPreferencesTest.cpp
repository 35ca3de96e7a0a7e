#include <gtest/gtest.h>

#include <future>

#include "TestPeer.h"

namespace rtc::test {
namespace {

RtpCodec h264(int pt, const char* profile) {
  return {MediaKind::kVideo, "H264", 90000, pt, 0, {{"profile-level-id", profile}, {"packetization-mode", "1"}}};
}
RtpCodec rtx(int apt) { return {MediaKind::kVideo, "rtx", 90000, -1, 0, {{"apt", std::to_string(apt)}}}; }

std::string offerOf(PeerConnection& pc) {
  auto done = std::make_shared<std::promise<std::string>>();
  pc.createOffer([done](const RtcError&, const SessionDescription& d) { done->set_value(d.sdp); });
  return done->get_future().get();
}

TEST(CodecPreferencesTest, PinnedPayloadTypesAndProfilesReachTheOffer) {
  auto factory = makeTestFactory();
  TestPeer peer(*factory);
  auto big = peer.pc->addTransceiver(MediaKind::kVideo, {Direction::kRecvOnly, {}});
  ASSERT_TRUE(big);
  ASSERT_TRUE(big->setCodecPreferences({h264(98, "42e01f"), rtx(98), h264(96, "640c1f"), rtx(96)}).ok());
  EXPECT_EQ(big->codecPreferences().size(), 4u);
  EXPECT_EQ(big->direction(), Direction::kRecvOnly);
  EXPECT_FALSE(big->currentDirection()) << "not negotiated yet";
  auto mic = peer.pc->addTransceiver(MediaKind::kAudio, {Direction::kSendOnly, {}});
  ASSERT_TRUE(mic);

  std::string sdp = offerOf(*peer.pc);
  EXPECT_NE(sdp.find("a=rtpmap:98 H264/90000"), std::string::npos) << sdp;
  EXPECT_NE(sdp.find("a=rtpmap:96 H264/90000"), std::string::npos);
  EXPECT_NE(sdp.find("profile-level-id=42e01f"), std::string::npos);
  EXPECT_NE(sdp.find("profile-level-id=640c1f"), std::string::npos);
  EXPECT_NE(sdp.find("rtx/90000"), std::string::npos) << "RTX for the pinned codecs";
  EXPECT_NE(sdp.find("a=recvonly"), std::string::npos);
  EXPECT_NE(sdp.find("a=sendonly"), std::string::npos);
  EXPECT_NE(sdp.find("OPUS/48000/2"), std::string::npos);
  EXPECT_LT(sdp.find("m=video"), sdp.find("m=audio")) << "m-lines in the order added";
}

TEST(CodecPreferencesTest, RefusesWhatCannotBeCarriedAndKeepsThePreviousList) {
  auto factory = makeTestFactory();
  TestPeer peer(*factory);
  auto video = peer.pc->addTransceiver(MediaKind::kVideo, {Direction::kRecvOnly, {h264(98, "42e01f")}});
  ASSERT_TRUE(video);
  struct Case {
    const char* what;
    std::vector<RtpCodec> codecs;
  } cases[] = {
      {"unknown codec", {{MediaKind::kVideo, "AV1", 90000, 100, 0, {}}}},
      {"audio codec on video", {{MediaKind::kAudio, "OPUS", 48000, 111, 2, {}}}},
      {"bad profile", {h264(98, "42e0")}},
      {"static payload type", {h264(34, "42e01f")}},
      {"rtx alone", {rtx(98)}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(video->setCodecPreferences(c.codecs).ok()) << c.what;
    ASSERT_EQ(video->codecPreferences().size(), 1u) << c.what;
    EXPECT_EQ(video->codecPreferences()[0].payloadType, 98);
  }
  EXPECT_FALSE(video->setDirection(Direction::kStopped).ok());
  EXPECT_TRUE(video->setDirection(Direction::kInactive).ok());
  EXPECT_EQ(video->direction(), Direction::kInactive);
  EXPECT_FALSE(peer.pc->setBitrate(300000, 1000000, std::nullopt)) << "nothing sends";
}

}  // namespace
}  // namespace rtc::test
