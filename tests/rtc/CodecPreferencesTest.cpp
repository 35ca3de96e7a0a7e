/*
 * Checks that the H.264 profiles and payload types given to a transceiver come through into the
 * SDP, and that an answer keeps the profile it was offered. The tests turn the asynchronous calls
 * into blocking ones with promises, then read the generated text back, either by plain searches or
 * through h264Profile and h264Profiles. They cover an offer of our own, lists that must be
 * refused, a fixed browser offer, and a negotiation between two of our peers. None of them waits
 * for a connection, because the descriptions alone decide the result.
 */
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <set>
#include <sstream>

#include "TestPeer.h"

namespace rtc::test {
namespace {

// The profile is six hex digits: two each for profile, constraint flags and level. It is passed on
// unchecked, which lets a test build a malformed entry such as "42e0".
RtpCodec h264(int pt, const char* profile) {
  return {MediaKind::kVideo, "H264", 90000, pt, 0, {{"profile-level-id", profile}, {"packetization-mode", "1"}}};
}
// The payload type stays -1, so it is apt that ties the entry to its codec: rtx(98) carries apt=98
// and belongs with h264(98, ...).
RtpCodec rtx(int apt) { return {MediaKind::kVideo, "rtx", 90000, -1, 0, {{"apt", std::to_string(apt)}}}; }

// Blocks until the callback has run, so it must not be called from the thread that delivers
// callbacks. The callback shares ownership of the promise and must run once, as a second set_value
// would throw.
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
  // 98 and 96 are pinned with different profiles, so a codec that was renumbered or given a
  // default profile fails the searches below.
  ASSERT_TRUE(big->setCodecPreferences({h264(98, "42e01f"), rtx(98), h264(96, "640c1f"), rtx(96)}).ok());
  // The RTX entries count too: two codecs and two rtx make four.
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
  // The audio transceiver was given no codecs, so this one has to come from the defaults.
  EXPECT_NE(sdp.find("OPUS/48000/2"), std::string::npos);
  // Compares text offsets. Without a video line, find returns npos, the largest value, and the
  // check fails.
  EXPECT_LT(sdp.find("m=video"), sdp.find("m=audio")) << "m-lines in the order added";
}

TEST(CodecPreferencesTest, RefusesWhatCannotBeCarriedAndKeepsThePreviousList) {
  auto factory = makeTestFactory();
  TestPeer peer(*factory);
  // The list comes in with the transceiver here, not through setCodecPreferences; it is the state
  // each refusal below must leave alone.
  auto video = peer.pc->addTransceiver(MediaKind::kVideo, {Direction::kRecvOnly, {h264(98, "42e01f")}});
  ASSERT_TRUE(video);
  // Each list has one reason to be refused: "42e0" is two digits short, 34 lies below RTP's
  // dynamic range of 96 to 127, and rtx(98) comes without a codec 98 beside it.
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
    // An ASSERT because the next line indexes the list. Reading it back after every refusal shows
    // that a failed call replaced nothing, so the next case starts from the same state.
    ASSERT_EQ(video->codecPreferences().size(), 1u) << c.what;
    EXPECT_EQ(video->codecPreferences()[0].payloadType, 98);
  }
  // Stopping is not a direction one can set, while kInactive is accepted and reads back at once,
  // without a negotiation.
  EXPECT_FALSE(video->setDirection(Direction::kStopped).ok());
  EXPECT_TRUE(video->setDirection(Direction::kInactive).ok());
  EXPECT_EQ(video->direction(), Direction::kInactive);
  EXPECT_FALSE(peer.pc->setBitrate(300000, 1000000, std::nullopt)) << "nothing sends";
}

// The profile-level-id of the first H.264 fmtp line of the SDP; empty without one.
std::string h264Profile(const std::string& sdp) {
  size_t rtpmap = sdp.find(" H264/90000");
  if (rtpmap == std::string::npos) return {};
  size_t lineStart = sdp.rfind("a=rtpmap:", rtpmap);
  // The prefix "a=rtpmap:" is 9 characters long, so "a=rtpmap:106 H264/90000" yields "106".
  const std::string pt = sdp.substr(lineStart + 9, rtpmap - lineStart - 9);
  // The space after the number makes the match exact: without it, payload type 10 would also find
  // "a=fmtp:102".
  size_t fmtp = sdp.find("a=fmtp:" + pt + " ");
  if (fmtp == std::string::npos) return {};
  const std::string line = sdp.substr(fmtp, sdp.find('\r', fmtp) - fmtp);
  size_t at = line.find("profile-level-id=");
  // Skips the 17 characters of "profile-level-id=" and takes the six digits after them.
  return at == std::string::npos ? std::string() : line.substr(at + 17, 6);
}

// A browser's offer of H.264 only (as a page that prefers it makes): several
// profiles with RTX and the level-asymmetry parameter.
const char* kBrowserOffer =
    "v=0\r\no=- 4611731400430051336 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
    "a=group:BUNDLE 0\r\na=extmap-allow-mixed\r\na=msid-semantic: WMS stream\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96 97 102 103 106 107 127 125\r\n"
    "c=IN IP4 0.0.0.0\r\na=rtcp:9 IN IP4 0.0.0.0\r\n"
    "a=ice-ufrag:Ab1c\r\na=ice-pwd:0123456789abcdefghijklmn\r\na=ice-options:trickle\r\n"
    "a=fingerprint:sha-256 5F:A6:2B:60:57:24:C5:8F:50:DB:58:65:1E:02:C9:CC:32:3A:D4:CD:1C:DB:4B:AF:E7:B9:79:BA:5A:D3:7E:0E\r\n"
    "a=setup:actpass\r\na=mid:0\r\na=sendonly\r\na=msid:stream track\r\na=rtcp-mux\r\na=rtcp-rsize\r\n"
    "a=rtpmap:102 H264/90000\r\na=rtcp-fb:102 nack\r\na=rtcp-fb:102 nack pli\r\n"
    "a=fmtp:102 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42001f\r\n"
    "a=rtpmap:103 rtx/90000\r\na=fmtp:103 apt=102\r\n"
    "a=rtpmap:106 H264/90000\r\na=rtcp-fb:106 nack\r\na=rtcp-fb:106 nack pli\r\n"
    "a=fmtp:106 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f\r\n"
    "a=rtpmap:107 rtx/90000\r\na=fmtp:107 apt=106\r\n"
    "a=rtpmap:127 H264/90000\r\na=rtcp-fb:127 nack\r\na=rtcp-fb:127 nack pli\r\n"
    "a=fmtp:127 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=4d001f\r\n"
    "a=rtpmap:125 rtx/90000\r\na=fmtp:125 apt=127\r\n"
    "a=ssrc-group:FID 1111 2222\r\na=ssrc:1111 cname:phone\r\na=ssrc:2222 cname:phone\r\n";

// What the answer gives each H.264 payload type it keeps: "pt" -> profile-level-id.
std::map<std::string, std::string> h264Profiles(const std::string& sdp) {
  // Works in one pass, so an fmtp line counts if its rtpmap line came earlier. From the browser's
  // offer, 106 gives "42e01f", while "a=fmtp:107 apt=106" is passed over because 107 is rtx.
  std::map<std::string, std::string> profiles;
  std::istringstream in(sdp);
  std::string line;
  std::set<std::string> h264;
  while (std::getline(in, line)) {
    // getline splits at the line feed and leaves the carriage return that SDP lines end with.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("a=rtpmap:", 0) == 0 && line.find(" H264/") != std::string::npos)
      h264.insert(line.substr(9, line.find(' ') - 9));
    if (line.rfind("a=fmtp:", 0) != 0) continue;
    const std::string pt = line.substr(7, line.find(' ') - 7);
    size_t at = line.find("profile-level-id=");
    if (h264.count(pt)) profiles[pt] = at == std::string::npos ? "" : line.substr(at + 17, 6);
  }
  // H.264 types without an fmtp line get an empty profile, so they still reach the caller's
  // comparison; emplace leaves the profiles already found untouched.
  for (const std::string& pt : h264) profiles.emplace(pt, "");
  return profiles;
}

TEST(CodecPreferencesTest, TheAnswerToABrowserKeepsEachH264Profile) {
  auto factory = makeTestFactory();
  // Repeats the H.264 entries of kBrowserOffer and must change together with it.
  const std::map<std::string, std::string> offered{{"102", "42001f"}, {"106", "42e01f"}, {"127", "4d001f"}};
  struct Case {
    const char* what;
    std::vector<RtpCodec> codecs;
  } cases[] = {
      {"the defaults", {}},
      {"H.264 first", {h264(106, "42e01f"), {MediaKind::kVideo, "VP8", 90000, 96, 0, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestPeer receiver(*factory);
    // For the defaults no transceiver is added beforehand, so the answer rests on the offer alone.
    if (!c.codecs.empty()) {
      ASSERT_TRUE(receiver.pc->addTransceiver(MediaKind::kVideo, {Direction::kRecvOnly, c.codecs}));
    }
    auto set = std::make_shared<std::promise<RtcError>>();
    receiver.pc->setRemoteDescription({SdpType::kOffer, kBrowserOffer}, [set](const RtcError& e) { set->set_value(e); });
    // The offer must be in place before createAnswer, since an answer can only be made to a remote
    // offer.
    RtcError error = set->get_future().get();
    ASSERT_TRUE(error.ok()) << error.message;
    auto made = std::make_shared<std::promise<SessionDescription>>();
    receiver.pc->createAnswer([made](const RtcError&, const SessionDescription& d) { made->set_value(d); });
    const std::string answer = made->get_future().get().sdp;
    auto answered = h264Profiles(answer);
    // With no H.264 in the answer the loop below would check nothing and pass.
    EXPECT_FALSE(answered.empty()) << answer;
    for (const auto& [pt, profile] : answered) {
      // The answer may drop payload types but not add any; the ASSERT also keeps at() from
      // throwing on an unknown one.
      ASSERT_TRUE(offered.count(pt)) << "payload type " << pt << " was not offered\n" << answer;
      EXPECT_EQ(profile, offered.at(pt)) << "payload type " << pt << "\n" << answer;
    }
  }
}

// Whatever H.264 profile the sender offers, the answer names the same one:
// the answerer takes any of them (its defaults), or exactly that one.
TEST(CodecPreferencesTest, TheAnswerKeepsTheOfferedH264Profile) {
  auto factory = makeTestFactory();
  struct Case {
    const char* offered;
    std::vector<RtpCodec> answererCodecs;
  } cases[] = {
      {"42e01f", {}},
      {"42001f", {}},
      {"640c1f", {}},
      {"4d0032", {}},
      {"42e01f", {h264(102, "42e01f")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.offered) + (c.answererCodecs.empty() ? " to the defaults" : " to the same"));
    TestPeer sender(*factory), receiver(*factory);
    // The sender uses payload type 100 while the pinned receiver lists 102; only the profile is
    // compared, so the numbers may differ.
    ASSERT_TRUE(sender.pc->addTransceiver(MediaKind::kVideo, {Direction::kSendOnly, {h264(100, c.offered)}}));
    if (!c.answererCodecs.empty()) {
      ASSERT_TRUE(receiver.pc->addTransceiver(MediaKind::kVideo, {Direction::kRecvOnly, c.answererCodecs}));
    }
    ASSERT_TRUE(TestPeer::negotiate(sender, receiver));
    // The receiver answered, so its local description is the answer.
    auto answer = receiver.pc->localDescription();
    ASSERT_TRUE(answer);
    // An answer without H.264 gives an empty string and fails here as well.
    EXPECT_EQ(h264Profile(answer->sdp), c.offered) << answer->sdp;
  }
}

}  // namespace
}  // namespace rtc::test
