/*
 * Runs handwritten SDP texts through the offer trimming, the answer rewriting, the SSRC map and
 * the log dump. Two builders supply a full offer and a full answer whose sections carry different
 * ids and credentials, so a surviving line tells which section it came from. Most checks look for
 * whole lines in the result; where the section or the number of copies matters, they compare
 * positions in the raw text. The captured log adds the counts that the editing stages report,
 * which must agree with the lines in the builders, so a line added to a builder can change an
 * expected count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../support/capturing_logger.h"
#include "core/peer/sdp_editor.h"

namespace velksdk {
namespace {

// The line end follows the last line too, as SDP requires. Passing "\n" builds the input for the
// line-end test.
std::string Sdp(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string text;
  for (const auto& line : lines) text += line + end;
  return text;
}

// Compares whole lines, so "a=rtcp-fb:96 nack" is not mistaken for "a=rtcp-fb:96 nack pli", as a
// substring search would do. It says nothing about the section a line is in or how its end is
// written.
bool HasLine(const std::string& sdp, const std::string& line) {
  for (const auto& l : SdpEditor::SplitLines(sdp)) {
    if (l == line) return true;
  }
  return false;
}

class SdpEditorTest : public ::testing::Test {
 protected:
  void SetUp() override { logger_ = test::CapturingLogger::Install(0); }
  // The logger is set through a static call, so one left in place would carry over into the next
  // test.
  void TearDown() override { LogUtils::SetLogger(nullptr); }
  std::shared_ptr<test::CapturingLogger> logger_;
};

// An offer as the lite-streams client makes it: video first, data last.
std::string LiteOffer(const std::vector<std::string>& videoFmtps) {
  // Payload type 102 is H.264 with 103 as its RTX, 104 is a second H.264, and 105 and 106 are RED
  // and ULPFEC. Some extmap ids carry a /recvonly suffix, so the id has to be read up to the slash
  // as well as up to a blank.
  std::vector<std::string> lines = {
      "v=0", "o=- 1 2 IN IP4 127.0.0.1", "s=-", "t=0 0", "a=group:BUNDLE 0 1",
      "a=extmap:9 urn:ietf:params:rtp-hdrext:sdes:mid", "a=extmap:3 session-level",
      "m=video 9 UDP/TLS/RTP/SAVPF 102 103 104 105 106", "c=IN IP4 0.0.0.0",
      "a=rtcp:9 IN IP4 0.0.0.0", "a=ice-ufrag:abcd", "a=ice-pwd:SECRETPASSWORD", "a=mid:0",
      "a=extmap:2 http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time",
      "a=extmap:3/recvonly urn:3gpp:video-orientation",
      "a=extmap:9/recvonly urn:ietf:params:rtp-hdrext:sdes:mid", "a=recvonly", "a=rtcp-mux",
      "a=rtcp-rsize", "a=rtpmap:102 H264/90000", "a=rtcp-fb:102 goog-remb",
      "a=rtcp-fb:102 transport-cc", "a=rtcp-fb:102 ccm fir", "a=rtcp-fb:102 nack",
      "a=rtcp-fb:102 nack pli"};
  // These go in before the rtpmap line of 104, so an fmtp line for 104 comes ahead of the codec it
  // belongs to.
  for (const auto& fmtp : videoFmtps) lines.push_back(fmtp);
  for (const auto& line :
       {"a=rtpmap:103 rtx/90000", "a=fmtp:103 apt=102", "a=rtpmap:104 H264/90000",
        "a=rtpmap:105 red/90000", "a=rtpmap:106 ulpfec/90000", "m=application 9 UDP/DTLS/SCTP webrtc-datachannel",
        "c=IN IP4 0.0.0.0", "a=rtcp:9 IN IP4 0.0.0.0", "a=mid:1",
        "a=extmap:2 http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time",
        "a=extmap:9 urn:ietf:params:rtp-hdrext:sdes:mid", "a=sctp-port:5000"}) {
    lines.push_back(line);
  }
  return Sdp(lines);
}

TEST_F(SdpEditorTest, OfferTrimmingDropsFeedbackExtensionsAndRedundantLines) {
  const std::string out = SdpEditor::StripOfferSdp(
      LiteOffer({"a=fmtp:102 level-asymmetry-allowed=1;profile-level-id=42e01f",
                 "a=fmtp:104 profile-level-id=640c1f"}));
  // Of 102 to 106 only 102 is left: 103, 105 and 106 go as RTX, RED and ULPFEC, and 104 goes for
  // its profile 640c1f.
  EXPECT_TRUE(HasLine(out, "m=video 9 UDP/TLS/RTP/SAVPF 102")) << out;
  // FIR is the one feedback line kept, so the receiver still has a way to ask for a key frame.
  EXPECT_TRUE(HasLine(out, "a=rtcp-fb:102 ccm fir"));
  for (const char* gone :
       {"a=rtcp-fb:102 goog-remb", "a=rtcp-fb:102 transport-cc", "a=rtcp-fb:102 nack",
        "a=rtcp-fb:102 nack pli", "a=rtpmap:103 rtx/90000", "a=fmtp:103 apt=102",
        "a=rtpmap:104 H264/90000", "a=fmtp:104 profile-level-id=640c1f",
        "a=rtpmap:105 red/90000", "a=rtpmap:106 ulpfec/90000", "a=rtcp-rsize",
        "a=extmap:3/recvonly urn:3gpp:video-orientation", "a=extmap:3 session-level"}) {
    EXPECT_FALSE(HasLine(out, gone)) << gone;
  }
  // Tagged section (mid 0) keeps 2 and 9; elsewhere only 9 survives.
  EXPECT_TRUE(HasLine(out, "a=extmap:2 http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time"));
  EXPECT_TRUE(HasLine(out, "a=extmap:9/recvonly urn:ietf:params:rtp-hdrext:sdes:mid"));
  EXPECT_TRUE(HasLine(out, "a=extmap:9 urn:ietf:params:rtp-hdrext:sdes:mid"));
  // In the data section the two extmap lines are neighbours, so finding no such pair proves that
  // id 2 was dropped there. The video section cannot give a false hit: its id 9 is written
  // "9/recvonly", not "9 urn".
  EXPECT_EQ(out.find("a=extmap:2 http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time\r\n"
                     "a=extmap:9 urn"),
            std::string::npos);
  // a=rtcp goes only where rtcp-mux is: the video section, not the data section.
  EXPECT_TRUE(HasLine(out, "a=rtcp:9 IN IP4 0.0.0.0"));
  // Equal first and last positions mean a single copy; the check before this one rules out that
  // both are npos.
  EXPECT_EQ(out.find("a=rtcp:9 IN IP4 0.0.0.0"), out.rfind("a=rtcp:9 IN IP4 0.0.0.0"));
  EXPECT_TRUE(logger_->AnyContains("[lite_streams] StripOfferSdp done: stripped="));
}

TEST_F(SdpEditorTest, OfferTrimmingRemovesOnlyTheLastOtherProfileAndKeepsADecodableOne) {
  // Profiles are compared without regard to case, so 42E01F counts as 42e01f and both types stay.
  // With 640c1f on 102 and 4d001f on 104 neither matches, yet only the later, 104, is removed.
  const struct {
    const char* name;
    std::vector<std::string> fmtps;
    const char* mline;
  } cases[] = {
      {"all 42e01f", {"a=fmtp:102 profile-level-id=42e01f", "a=fmtp:104 profile-level-id=42E01F"},
       "m=video 9 UDP/TLS/RTP/SAVPF 102 104"},
      {"two other profiles, the later goes",
       {"a=fmtp:102 profile-level-id=640c1f", "a=fmtp:104 profile-level-id=4d001f"},
       "m=video 9 UDP/TLS/RTP/SAVPF 102"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(HasLine(SdpEditor::StripOfferSdp(LiteOffer(c.fmtps)), c.mline)) << c.name;
  }
  // The lite decoder list offers one H.264 type (42001f): it must stay, or the m-line is empty.
  const std::string single = Sdp(
      {"v=0", "a=group:BUNDLE 0", "m=video 9 UDP/TLS/RTP/SAVPF 96 97", "a=mid:0",
       "a=rtpmap:96 H264/90000", "a=fmtp:96 packetization-mode=1;profile-level-id=42001f",
       "a=rtpmap:97 rtx/90000", "a=fmtp:97 apt=96"});
  // Payload type 97 still goes as RTX, so the exception for the last H.264 type does not switch
  // off the other rules.
  const std::string out = SdpEditor::StripOfferSdp(single);
  EXPECT_TRUE(HasLine(out, "m=video 9 UDP/TLS/RTP/SAVPF 96")) << out;
  EXPECT_TRUE(HasLine(out, "a=rtpmap:96 H264/90000"));
  EXPECT_TRUE(HasLine(out, "a=fmtp:96 packetization-mode=1;profile-level-id=42001f"));
  EXPECT_FALSE(HasLine(out, "a=rtpmap:97 rtx/90000"));
}

TEST_F(SdpEditorTest, LineEndsBecomeCrLfAndEmptyStaysEmpty) {
  // Nothing here matches a stripping rule, so the line ends are the only difference between input
  // and output.
  EXPECT_EQ(SdpEditor::StripOfferSdp(Sdp({"v=0", "s=-"}, "\n")), "v=0\r\ns=-\r\n");
  EXPECT_EQ(SdpEditor::StripOfferSdp(""), "");
  EXPECT_EQ(SdpEditor::RewriteAnswer(Sdp({"v=0", "s=-"}, "\n")), "v=0\r\ns=-\r\n");
  EXPECT_EQ(SdpEditor::RewriteAnswer(""), "");
  // A line without a blank after its payload type is never dropped by a payload-type rule.
  EXPECT_TRUE(HasLine(SdpEditor::StripOfferSdp(Sdp({"a=rtpmap:97 rtx/90000", "a=fmtp:97"})),
                      "a=fmtp:97"));
}

// The group lists mid 0 first, which makes video the tagged section whose transport serves all
// three. ICE credentials differ at session level, in video and in audio, to show which survive.
// SSRC 2222 is the RTX partner of 1111 through the FID group, 3333 has an msid without a track,
// and audio has no rtcp-mux.
std::string Answer() {
  return Sdp({"v=0", "o=- 1 2 IN IP4 127.0.0.1", "s=-", "t=0 0", "a=group:BUNDLE 0 1 2",
              "a=ice-ufrag:sess", "a=ice-pwd:SESSIONPWD", "a=fingerprint:sha-256 AA",
              "a=setup:passive", "a=extmap:9 urn:ietf:params:rtp-hdrext:sdes:mid",
              "m=video 9 UDP/TLS/RTP/SAVPF 96 97 98", "c=IN IP4 127.0.0.1", "a=mid:0",
              "a=ice-ufrag:u0", "a=ice-pwd:SECRETPWD0", "a=fingerprint:sha-256 BB",
              "a=setup:passive", "a=extmap:2 abs-send-time", "a=rtcp:9 IN IP4 0.0.0.0",
              "a=rtcp-mux", "a=rtcp-rsize", "a=candidate:1 1 udp 2122260223 127.0.0.1 5000 typ host",
              "a=end-of-candidates", "a=msid:s1 t1", "a=rtpmap:96 H264/90000",
              "a=rtcp-fb:96 nack", "a=rtcp-fb:96 nack pli", "a=rtcp-fb:96 ccm fir",
              "a=rtpmap:97 rtx/90000", "a=fmtp:97 apt=96", "a=rtpmap:98 ulpfec/90000",
              "a=ssrc-group:FID 1111 2222", "a=ssrc:1111 cname:c", "a=ssrc:1111 msid:s1 t1",
              "a=ssrc:1111 mslabel:s1", "a=ssrc:1111 label:inst-A", "a=ssrc:2222 cname:c",
              "a=ssrc:2222 msid:s1 t1", "a=ssrc:3333 msid:s3",
              "m=audio 9 UDP/TLS/RTP/SAVPF 111", "a=mid:1", "a=ice-ufrag:u1",
              "a=ice-pwd:SECRETPWD1", "a=extmap:9 mid", "a=rtcp:9 IN IP4 0.0.0.0",
              "a=rtcp-rsize", "a=candidate:2 1 udp 1 127.0.0.1 5001 typ host",
              "a=end-of-candidates", "a=rtpmap:111 opus/48000/2", "a=ssrc:4444 msid:a1 ta",
              "m=application 9 UDP/DTLS/SCTP webrtc-datachannel", "a=mid:2",
              "a=setup:passive", "a=sctp-port:5000"});
}

TEST_F(SdpEditorTest, AnswerStagesRewriteTheAnswerForManySmallStreams) {
  const std::string out = SdpEditor::RewriteAnswer(Answer());
  // A video msid gets a stream id made from its SSRC and keeps its track if it has one: "s1 t1" on
  // 1111 becomes "velk-stream-1111 t1", and "s3" on 3333 becomes "velk-stream-3333". The audio
  // msid is left as it was.
  for (const char* kept :
       {"m=video 9 UDP/TLS/RTP/SAVPF 96", "a=rtcp-fb:96 ccm fir", "a=ssrc:1111 cname:c",
        "a=ssrc:1111 msid:velk-stream-1111 t1", "a=ssrc:3333 msid:velk-stream-3333",
        "a=ice-ufrag:u0", "a=ice-pwd:SECRETPWD0", "a=fingerprint:sha-256 BB",
        "a=candidate:1 1 udp 2122260223 127.0.0.1 5000 typ host", "a=end-of-candidates",
        "a=ssrc:4444 msid:a1 ta", "a=rtcp-rsize", "a=extmap:2 abs-send-time", "a=sctp-port:5000"}) {
    EXPECT_TRUE(HasLine(out, kept)) << kept << "\n" << out;
  }
  // Session-level and audio credentials go because the tagged video section has its own. Extension
  // 9, which offer trimming keeps, is removed from answers, while extension 2 stays.
  for (const char* gone :
       {"a=rtcp-fb:96 nack", "a=rtcp-fb:96 nack pli", "a=rtpmap:97 rtx/90000",
        "a=fmtp:97 apt=96", "a=rtpmap:98 ulpfec/90000", "a=ssrc-group:FID 1111 2222",
        "a=ssrc:2222 cname:c", "a=ssrc:2222 msid:s1 t1", "a=msid:s1 t1",
        "a=ssrc:1111 mslabel:s1", "a=ssrc:1111 label:inst-A", "a=ice-ufrag:sess",
        "a=ice-pwd:SESSIONPWD", "a=fingerprint:sha-256 AA", "a=ice-ufrag:u1",
        "a=ice-pwd:SECRETPWD1", "a=candidate:2 1 udp 1 127.0.0.1 5001 typ host",
        "a=extmap:9 urn:ietf:params:rtp-hdrext:sdes:mid", "a=extmap:9 mid"}) {
    EXPECT_FALSE(HasLine(out, gone)) << gone;
  }
  // a=rtcp and a=rtcp-rsize go only where rtcp-mux is (video), the audio section keeps them.
  EXPECT_EQ(out.find("a=rtcp-rsize"), out.rfind("a=rtcp-rsize"));
  EXPECT_TRUE(HasLine(out, "a=rtcp:9 IN IP4 0.0.0.0"));
  EXPECT_EQ(out.find("a=rtcp:9"), out.rfind("a=rtcp:9"));
  EXPECT_TRUE(HasLine(out, "a=setup:passive"));  // the tagged section's
  // The six lines are the rtpmap and fmtp of 97, the rtpmap of 98, the FID group and the two lines
  // of SSRC 2222. The removed payload types are 97 and 98.
  EXPECT_TRUE(logger_->AnyContains("StripRtxRedFecFromSdp done: stripped 6 lines, removed PTs: 2, rtx_ssrcs: 1"));
  // The patched lines are the msids of 1111 and 3333; the stripped ones are a=msid, mslabel and
  // label. The msid of 2222 is not counted, so the RTX stage has to run first, or this would say
  // 3.
  EXPECT_TRUE(logger_->AnyContains("UniqueifyVideoSsrcStreamIds done: patched 2 a=ssrc lines, stripped 3"));
  // The two stripped lines are the audio section's candidate and its end-of-candidates. Only
  // candidate lines count as kept, since video keeps its end-of-candidates as well.
  EXPECT_TRUE(logger_->AnyContains("StripNonBundleCandidatesFromSdp done: bundle_tag=0, stripped=2, kept=1"));
}

TEST_F(SdpEditorTest, AnswerWithoutBundleKeepsCandidatesAndTransportLines) {
  const std::string answer =
      Sdp({"v=0", "a=ice-pwd:S", "m=video 9 RTP/SAVPF 96", "a=mid:0", "a=candidate:1 x",
           "a=end-of-candidates", "a=fingerprint:sha-256 AA", "a=rtcp:9 IN IP4 0.0.0.0"});
  // With no group there is no tagged section to carry the transport, so even the session-level
  // password has to stay. The a=rtcp line stays too, for want of rtcp-mux.
  EXPECT_EQ(SdpEditor::RewriteAnswer(answer), answer);
  EXPECT_TRUE(logger_->AnyContains(
      "[lite_streams] StripNonBundleCandidatesFromSdp: no BUNDLE group found, skipping"));
  EXPECT_TRUE(logger_->AnyContains(
      "[lite_streams] StripNonBundleTransportLinesFromSdp: no BUNDLE group found, skipping"));
}

TEST_F(SdpEditorTest, SsrcMapComesFromTheLabelLines) {
  const std::string sdp =
      Sdp({"a=ssrc:1111 label:inst-A", "a=ssrc:4294967295 label:inst-B", "a=ssrc:99x label:bad",
           "a=ssrc:4294967296 label:big", "a=ssrc:5 cname:c"});
  const auto map = SdpEditor::BuildSsrcMap(sdp, "[s|PeerConnectionClient]");
  // Only 1111 and 4294967295, the largest 32-bit value, are accepted. "99x" is not wholly a number
  // and 4294967296 is one too large, so each logs a failure instead of being cut short or wrapping
  // to 0.
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at(1111u), "inst-A");
  EXPECT_EQ(map.at(4294967295u), "inst-B");
  EXPECT_EQ(logger_->Matching("Failed to convert SSRC string to uint32_t: ").size(), 2u);
  // The logged figure counts label lines, including the two that failed to convert, so it is 4
  // while the map holds 2. The cname line is in neither.
  EXPECT_TRUE(logger_->AnyContains("Parsed SSRC mappings from SDP: 4 entries"));
  // The map is read from the answer as sent: rewriting removes the label lines.
  EXPECT_FALSE(HasLine(SdpEditor::RewriteAnswer(Answer()), "a=ssrc:1111 label:inst-A"));
  EXPECT_EQ(SdpEditor::BuildSsrcMap(Answer(), "t").at(1111u), "inst-A");
}

TEST_F(SdpEditorTest, DumpCountsLinesAndMasksTheIcePassword) {
  SdpEditor::DumpStrippedSdp("Answer", Answer());
  const auto summary = logger_->Matching("=== Stripped Answer SDP Summary ===");
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_NE(summary[0].message.find("m_sections=3"), std::string::npos) << summary[0].message;
  // This candidate belongs to the audio section, so the summary reaches past the first section,
  // which is all the second dump prints.
  EXPECT_NE(summary[0].message.find("a=candidate:2"), std::string::npos);
  const auto first = logger_->Matching("=== Stripped Answer SDP — first m-section ===");
  ASSERT_EQ(first.size(), 1u);
  // Payload types 97 and 98 are still listed: the dump prints the text it is given and strips
  // nothing itself.
  EXPECT_NE(first[0].message.find("  m=video 9 UDP/TLS/RTP/SAVPF 96 97 98\n"), std::string::npos);
  EXPECT_NE(first[0].message.find("  a=ice-pwd:******\n"), std::string::npos);
  EXPECT_NE(first[0].message.find("  [end of first section]"), std::string::npos);
  // The shared prefix covers the video and the audio password, and the search runs over every
  // captured line, not just the two dumps.
  EXPECT_FALSE(logger_->AnyContains("SECRETPWD"));
}

}  // namespace
}  // namespace velksdk
