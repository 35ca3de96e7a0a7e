/*
 * Checks which header extensions and feedback lines our SDP carries, and how often negotiated
 * sessions send that feedback. The answer cases work on text alone: session() builds whole
 * descriptions, matched() runs HeaderExtensions::matchOffer on them, and attributes() reads the
 * resulting lines back. The other two tests use real peers: one inspects an offer, the other looks
 * at the RTP sessions inside both ends after negotiation.
 */
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeaderExtensions.h"
#include "TestPeer.h"

namespace rtc {
namespace {

const std::string kTwcc = HeaderExtensions::kTransportWideCc;

// The given section comes first, at index 0, where attributes() looks. It must end with its own
// line break, as none is added.
std::string session(const std::string& media) {
  return "v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n" + media +
         "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=mid:9\r\na=sctp-port:5000\r\n";
}

// The attribute lines ("extmap:5 uri") of the first m-section of an SDP text.
std::vector<std::string> attributes(const std::string& sdp, const char* key) {
  GstSDPMessage* message = nullptr;
  gst_sdp_message_new_from_text(sdp.c_str(), &message);
  std::vector<std::string> found;
  const GstSDPMedia* media = gst_sdp_message_get_media(message, 0);
  // The call returns null past the last attribute with this key, which ends the loop. The values
  // belong to message, so they are copied into strings before it is freed.
  for (guint i = 0; const char* value = gst_sdp_media_get_attribute_val_n(media, key, i); ++i)
    found.push_back(value);
  gst_sdp_message_free(message);
  return found;
}

std::string matched(const std::string& answer, const std::string& offer) {
  GstSDPMessage* answerMessage = nullptr;
  GstSDPMessage* offerMessage = nullptr;
  gst_sdp_message_new_from_text(answer.c_str(), &answerMessage);
  gst_sdp_message_new_from_text(offer.c_str(), &offerMessage);
  // Edits the answer in place, so the result is printed from answerMessage.
  HeaderExtensions::matchOffer(answerMessage, offerMessage);
  gchar* text = gst_sdp_message_as_text(answerMessage);
  // Copied, because the text from GStreamer has to be released with g_free.
  std::string result = text;
  g_free(text);
  gst_sdp_message_free(answerMessage);
  gst_sdp_message_free(offerMessage);
  return result;
}

struct AnswerCase {
  const char* name;
  std::string offerMedia;
  std::string answerMedia;
  // The expected values in order, without the "extmap:" in front; an empty list means that no such
  // line may be there.
  std::vector<std::string> extmaps;
  std::vector<std::string> feedback;
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class HeaderExtensionsAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(HeaderExtensionsAnswerTest, AnswerCarriesTheOfferedExtensionsWeSupportUnderTheOfferedIds) {
  const AnswerCase& c = GetParam();
  const std::string answer = matched(session(c.answerMedia), session(c.offerMedia));
  // Whole lists are compared, so a surplus line or a changed order fails as well.
  EXPECT_EQ(attributes(answer, "extmap"), c.extmaps);
  EXPECT_EQ(attributes(answer, "rtcp-fb"), c.feedback);
  // The data channel's section is left as it was.
  EXPECT_NE(answer.find("m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=mid:9\r\na=sctp-port:5000\r\n"),
            std::string::npos);
}

// Offers payload types 102 and 103, while the answer below takes only 102. Feedback offered for
// 103 must therefore not show up in the answer.
const std::string kVideoLine = "m=video 9 UDP/TLS/RTP/SAVPF 102 103\r\na=mid:1\r\n";
const std::string kAnswerVideo = "m=video 9 UDP/TLS/RTP/SAVPF 102\r\na=mid:1\r\na=rtpmap:102 H264/90000\r\n";

// In "OtherId" the offer's "7/sendrecv" replaces our id 3 and comes back as plain "7". Its
// wildcard feedback line covers 102, and as our answer already has that line, it must appear once,
// not twice.
INSTANTIATE_TEST_SUITE_P(
    Offers, HeaderExtensionsAnswerTest,
    ::testing::Values(
        // A browser's offer: ours adds the one extension we support, and its feedback.
        AnswerCase{"BrowserOffer",
                   kVideoLine + "a=extmap:2 http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time\r\n"
                                "a=extmap:5 " + kTwcc + "\r\na=rtcp-fb:102 goog-remb\r\n"
                                "a=rtcp-fb:102 transport-cc\r\na=rtcp-fb:103 transport-cc\r\n",
                   kAnswerVideo + "a=rtcp-fb:102 nack pli\r\n",
                   {"5 " + kTwcc},
                   {"102 nack pli", "102 transport-cc"}},
        // Our preferences gave it id 3; the offer's id holds.
        AnswerCase{"OtherId", kVideoLine + "a=extmap:7/sendrecv " + kTwcc + "\r\na=rtcp-fb:* transport-cc\r\n",
                   kAnswerVideo + "a=extmap:3 " + kTwcc + "\r\na=rtcp-fb:102 transport-cc\r\n",
                   {"7 " + kTwcc},
                   {"102 transport-cc"}},
        // Not offered: not answered, whatever our preferences say.
        AnswerCase{"NotOffered", kVideoLine + "a=rtcp-fb:102 nack\r\n",
                   kAnswerVideo + "a=extmap:3 " + kTwcc + "\r\na=rtcp-fb:102 nack\r\n",
                   {},
                   {"102 nack"}},
        // An extension we do not handle stays out of the answer.
        AnswerCase{"Unsupported", kVideoLine + "a=extmap:4 urn:ietf:params:rtp-hdrext:sdes:mid\r\n",
                   kAnswerVideo + "a=extmap:4 urn:ietf:params:rtp-hdrext:sdes:mid\r\n", {}, {}}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// Our own offers ask for transport-wide feedback on audio and video.
TEST(HeaderExtensionsTest, OffersTransportWideCongestionControlOnEveryMediaLine) {
  auto factory = test::makeTestFactory();
  test::TestPeer peer(*factory);
  ASSERT_TRUE(peer.pc->addTransceiver(MediaKind::kAudio, {Direction::kRecvOnly, {}}));
  ASSERT_TRUE(peer.pc->addTransceiver(MediaKind::kVideo, {Direction::kRecvOnly, {}}));
  SessionDescription offer;
  ASSERT_TRUE(test::createDescription(*peer.pc, true, &offer));
  GstSDPMessage* message = nullptr;
  gst_sdp_message_new_from_text(offer.sdp.c_str(), &message);
  // Must be an ASSERT, as the loop below takes two sections for granted.
  ASSERT_EQ(gst_sdp_message_medias_len(message), 2u);
  for (guint m = 0; m < 2; ++m) {
    const GstSDPMedia* media = gst_sdp_message_get_media(message, m);
    SCOPED_TRACE(gst_sdp_media_get_media(media));
    // Reads the first extmap line only. Without one the value is null, which EXPECT_STREQ reports
    // as a mismatch instead of crashing.
    EXPECT_STREQ(gst_sdp_media_get_attribute_val(media, "extmap"),
                 (std::to_string(HeaderExtensions::kTransportWideCcId) + " " + kTwcc).c_str());
    // Feedback is asked for per payload type, so every format needs a line of its own: format 96
    // needs "96 transport-cc", and a "*" line would not count.
    for (guint f = 0; f < gst_sdp_media_formats_len(media); ++f) {
      const std::string wanted = std::string(gst_sdp_media_get_format(media, f)) + " transport-cc";
      bool found = false;
      // A format can have several rtcp-fb lines, so all of them are searched.
      for (guint i = 0; const char* value = gst_sdp_media_get_attribute_val_n(media, "rtcp-fb", i); ++i)
        found = found || wanted == value;
      EXPECT_TRUE(found) << wanted;
    }
  }
  gst_sdp_message_free(message);
}

// Negotiated connections send their feedback often, not with RTCP reports.
TEST(HeaderExtensionsTest, NegotiatedSessionsSendFeedbackEveryInterval) {
  auto factory = test::makeTestFactory();
  test::TestPeer offerer(*factory), answerer(*factory);
  ASSERT_TRUE(offerer.pc->addTransceiver(MediaKind::kVideo, {Direction::kRecvOnly, {}}));
  ASSERT_TRUE(test::TestPeer::negotiate(offerer, answerer));
  for (test::TestPeer* peer : {&offerer, &answerer}) {
    // Returns a reference, released at the end of the loop body.
    GstElement* rtpbin = gst_bin_get_by_name(GST_BIN(peer->pc->webrtcbin()), "rtpbin");
    ASSERT_TRUE(rtpbin);
    GObject* rtpSession = nullptr;
    // Asks for session 0, the one of the only media line. The signal hands over a reference too.
    g_signal_emit_by_name(rtpbin, "get-internal-session", 0u, &rtpSession);
    ASSERT_TRUE(rtpSession);
    // g_object_get writes a 64-bit value through this pointer, so the variable must keep this
    // type.
    GstClockTime interval = 0;
    g_object_get(rtpSession, "twcc-feedback-interval", &interval, nullptr);
    // The property is in nanoseconds: 1 ms is 1,000,000.
    EXPECT_EQ(interval, HeaderExtensions::kFeedbackIntervalMs * GST_MSECOND);
    g_object_unref(rtpSession);
    gst_object_unref(rtpbin);
  }
}

}  // namespace
}  // namespace rtc
