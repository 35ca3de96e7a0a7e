#include <gtest/gtest.h>

#include "DataChannelWire.h"
#include "GstLogBridge.h"
#include "IceSetup.h"
#include "Logger.h"
#include "SdpText.h"
#include "StatsCollector.h"

#include <gst/gst.h>

#include <mutex>

namespace rtc {
namespace {

const char* kOffer =
    "v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\na=group:BUNDLE video0 video1\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96 97\r\nc=IN IP4 0.0.0.0\r\na=mid:video0\r\n"
    "a=ssrc-group:FID 1111 2222\r\na=ssrc:1111 cname:x\r\na=ssrc:2222 cname:x\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96\r\nc=IN IP4 0.0.0.0\r\na=mid:video1\r\n"
    "a=ssrc:3333 cname:y\r\n"
    "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=mid:application2\r\n";

TEST(SdpTextTest, SsrcOfEachMidSkipsRtx) {
  auto ssrcs = SdpText::ssrcByMid(kOffer);
  EXPECT_EQ(ssrcs, (std::map<std::string, uint32_t>{{"video0", 1111}, {"video1", 3333}}));
  EXPECT_EQ(SdpText::mids(kOffer), (std::vector<std::string>{"video0", "video1", "application2"}));
}

TEST(SdpTextTest, PayloadTypeOfACodecInOneSection) {
  const std::string sdp =
      "v=0\r\nm=video 9 RTP/SAVPF 98 99 100\r\na=mid:0\r\na=rtpmap:98 H264/90000\r\n"
      "a=rtpmap:99 rtx/90000\r\na=rtpmap:100 VP8/90000\r\n"
      "m=video 9 RTP/SAVPF 102\r\na=mid:1\r\na=rtpmap:102 H264/90000\r\n";
  EXPECT_EQ(SdpText::payloadTypeFor(sdp, "0", "h264"), 98);
  EXPECT_EQ(SdpText::payloadTypeFor(sdp, "0", "VP8"), 100);
  EXPECT_EQ(SdpText::payloadTypeFor(sdp, "1", "H264"), 102);
  EXPECT_EQ(SdpText::payloadTypeFor(sdp, "1", "VP8"), -1);
  EXPECT_EQ(SdpText::payloadTypeFor(sdp, "2", "H264"), -1);
}

TEST(SdpTextTest, BundledSectionsWithoutTransportGetTheTaggedSectionsLines) {
  const std::string answer =
      "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\na=group:BUNDLE v0 v1 d2\r\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 102\r\na=mid:v0\r\na=ice-ufrag:u\r\na=ice-pwd:p\r\n"
      "a=fingerprint:sha-256 AA\r\na=setup:active\r\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 102\r\na=mid:v1\r\n"
      "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=mid:d2\r\na=ice-ufrag:own\r\n"
      "m=audio 0 UDP/TLS/RTP/SAVPF 111\r\na=mid:a3\r\n";
  const std::string out = SdpText::withBundledTransport(answer);
  auto section = [&](const std::string& mid) {
    const size_t at = out.find("a=mid:" + mid);
    const size_t end = out.find("m=", at);
    return out.substr(at, end == std::string::npos ? std::string::npos : end - at);
  };
  EXPECT_NE(section("v1").find("a=fingerprint:sha-256 AA"), std::string::npos) << out;
  EXPECT_NE(section("v1").find("a=ice-pwd:p"), std::string::npos);
  EXPECT_NE(section("v1").find("a=setup:active"), std::string::npos);
  // A section with lines of its own, or outside the group, is left as it is.
  EXPECT_EQ(section("d2").find("a=ice-ufrag:u"), std::string::npos);
  EXPECT_EQ(section("a3").find("a=ice-ufrag"), std::string::npos);
  EXPECT_EQ(SdpText::withBundledTransport("v=0\r\nm=video 9 RTP/AVP 96\r\n"),
            "v=0\r\nm=video 9 RTP/AVP 96\r\n");
}

TEST(SdpTextTest, SplicesEachCandidateOnceIntoItsSection) {
  std::vector<IceCandidate> candidates{
      {"video0", 0, "candidate:1 1 UDP 2015363327 127.0.0.1 5000 typ host"},
      {"video0", 0, "a=candidate:1 1 UDP 2015363327 127.0.0.1 5000 typ host"},  // the same again
      {"video1", 1, "candidate:2 1 UDP 2015363327 127.0.0.1 5002 typ host"},
      {"x", 9, "candidate:3 1 UDP 1 127.0.0.1 1 typ host"},  // no such section
  };
  std::string out = SdpText::spliceCandidates(kOffer, candidates, true);
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("a=candidate:1 "), 1u);
  EXPECT_EQ(count("a=candidate:2 "), 1u);
  EXPECT_EQ(count("candidate:3"), 0u);
  EXPECT_EQ(count("a=end-of-candidates"), 2u);
  EXPECT_LT(out.find("a=candidate:1 "), out.find("a=mid:video1"));
  EXPECT_GT(out.find("a=candidate:2 "), out.find("a=mid:video1"));
  EXPECT_LT(out.find("a=candidate:2 "), out.find("m=application"));
  // Splicing again changes nothing.
  EXPECT_EQ(SdpText::spliceCandidates(out, candidates, true), out);
}

TEST(SdpTextTest, CodecsOfEachMidInTheOrderOfTheMLine) {
  const std::string sdp =
      "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111 0\r\na=mid:a\r\na=rtpmap:111 opus/48000/2\r\n"
      "a=fmtp:111 minptime=10;useinbandfec=1\r\na=rtpmap:0 PCMU/8000\r\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 102 96\r\na=mid:v\r\na=rtpmap:96 VP8/90000\r\na=rtpmap:102 H264/90000\r\n"
      "a=fmtp:102 packetization-mode=1;profile-level-id=42e01f\r\n";
  auto codecs = SdpText::codecsByMid(sdp);
  ASSERT_EQ(codecs["a"].size(), 2u);
  EXPECT_EQ(codecs["a"][0].name, "opus");
  EXPECT_EQ(codecs["a"][0].clockRate, 48000);
  EXPECT_EQ(codecs["a"][0].channels, 2);
  EXPECT_EQ(codecs["a"][0].fmtp, "minptime=10;useinbandfec=1");
  EXPECT_EQ(codecs["a"][1].payloadType, 0);
  ASSERT_EQ(codecs["v"].size(), 2u);
  EXPECT_EQ(codecs["v"][0].name, "H264") << "m-line order";
  EXPECT_EQ(codecs["v"][0].fmtp, "packetization-mode=1;profile-level-id=42e01f");
  EXPECT_EQ(codecs["v"][1].fmtp, "");
}

TEST(SdpTextTest, AnswerGetsTheOfferedH264ProfileBack) {
  const std::string offer =
      "v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 102 106\r\na=mid:0\r\na=rtpmap:102 H264/90000\r\n"
      "a=fmtp:102 packetization-mode=1;profile-level-id=42001f\r\na=rtpmap:106 H264/90000\r\n"
      "a=fmtp:106 packetization-mode=1;profile-level-id=42e01f\r\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 102\r\na=mid:1\r\na=rtpmap:102 H264/90000\r\n"
      "a=fmtp:102 profile-level-id=640c1f\r\n";
  const std::string answer =
      "v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 106\r\na=mid:0\r\na=rtpmap:106 H264/90000\r\n"
      "a=fmtp:106 packetization-mode=1\r\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 102\r\na=mid:1\r\na=rtpmap:102 H264/90000\r\n"
      "a=fmtp:102 profile-level-id=640c1f\r\n";
  const std::string mended = SdpText::withOfferedH264Profiles(answer, offer);
  EXPECT_NE(mended.find("a=fmtp:106 packetization-mode=1;profile-level-id=42e01f\r\n"), std::string::npos) << mended;
  EXPECT_NE(mended.find("a=fmtp:102 profile-level-id=640c1f\r\n"), std::string::npos) << "already there, once";
  EXPECT_EQ(mended.find("42001f"), std::string::npos) << "another m-line's payload type";
}

TEST(SdpTextTest, DataSectionsSayTheirMaxMessageSize) {
  const std::string sdp = "v=0\r\nm=audio 9 RTP/AVP 0\r\na=mid:a\r\n"
                          "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=mid:d\r\na=sctp-port:5000\r\n";
  const std::string once = SdpText::withMaxMessageSize(sdp, 262144);
  EXPECT_NE(once.find("a=sctp-port:5000\r\na=max-message-size:262144\r\n"), std::string::npos) << once;
  EXPECT_EQ(once.find("max-message-size"), once.rfind("max-message-size")) << "only the data section";
  EXPECT_EQ(SdpText::withMaxMessageSize(once, 1), once) << "a stated size stays";
}

TEST(IceSetupTest, ServerUrlsInWebrtcbinForm) {
  struct Case {
    const char* url;
    const char* expected;
  } cases[] = {
      {"stun:stun.example.org:3478", "stun://stun.example.org:3478"},
      {"turn:turn.example.org:3478?transport=tcp", "turn://us%40er:p%3Ass@turn.example.org:3478?transport=tcp"},
      {"turns:turn.example.org:5349", "turns://us%40er:p%3Ass@turn.example.org:5349"},
      {"http://nope", ""},
      {"stun:", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(IceSetup::serverUri(c.url, "us@er", "p:ss"), c.expected) << c.url;
}

TEST(StatsNamesTest, DashedNamesBecomeStandardNames) {
  EXPECT_EQ(StatsCollector::camelCase("packets-received"), "packetsReceived");
  EXPECT_EQ(StatsCollector::camelCase("selected-candidate-pair-id"), "selectedCandidatePairId");
  EXPECT_EQ(StatsCollector::camelCase("jitter"), "jitter");
}

// Each message kind and its payload identifier, as browsers number them.
TEST(DataChannelWireTest, PayloadIdentifiersOfEachKind) {
  struct Row {
    DataBuffer message;
    uint32_t ppid;
  };
  const Row rows[] = {
      {{"text", false}, 51}, {{"\x01", true}, 53}, {{"", false}, 56}, {{"", true}, 57}};
  for (const Row& row : rows) {
    EXPECT_EQ(DataChannelWire::ppidOf(row.message), row.ppid);
    // An empty message travels as one zero byte, which the receiver drops.
    const uint8_t zero = 0;
    const std::string& data = row.message.data;
    auto back = data.empty() ? DataChannelWire::messageOf(row.ppid, &zero, 1)
                             : DataChannelWire::messageOf(row.ppid, reinterpret_cast<const uint8_t*>(data.data()),
                                                          data.size());
    ASSERT_TRUE(back) << row.ppid;
    EXPECT_EQ(back->data, data);
    EXPECT_EQ(back->binary, row.message.binary);
  }
  const uint8_t bytes[] = {'a', 0, 'b'};
  auto text = DataChannelWire::messageOf(51, bytes, 3);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->data, std::string("a\0b", 3)) << "text keeps its NUL";
  EXPECT_FALSE(DataChannelWire::messageOf(50, bytes, 3)) << "control is webrtcbin's";
  EXPECT_FALSE(DataChannelWire::messageOf(99, bytes, 3));
}

TEST(GstLogBridgeTest, ForwardsGStreamerLinesWhileItLives) {
  gst_init(nullptr, nullptr);
  std::mutex mutex;
  std::vector<std::pair<LogSeverity, std::string>> lines;
  auto logger = std::make_shared<Logger>([&](LogSeverity severity, const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex);
    lines.emplace_back(severity, line);
  });
  GstDebugCategory* category = _gst_debug_category_new("rtctest", 0, "test");
  {
    GstLogBridge bridge(logger, GST_LEVEL_WARNING);
    GST_CAT_WARNING(category, "first %d", 1);
    GST_CAT_ERROR(category, "second");
    GST_CAT_INFO(category, "below the threshold");
  }
  GST_CAT_ERROR(category, "after the bridge");
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].first, LogSeverity::kWarning);
  EXPECT_NE(lines[0].second.find("rtctest"), std::string::npos);
  EXPECT_NE(lines[0].second.find("first 1"), std::string::npos);
  EXPECT_EQ(lines[1].first, LogSeverity::kError);
}

}  // namespace
}  // namespace rtc
