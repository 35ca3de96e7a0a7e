#pragma once

#include <gst/gst.h>
#include <gst/sdp/sdp.h>

namespace rtc {

// The RTP header extensions this layer negotiates. Only transport-wide
// congestion control: webrtcbin's RTP session answers packets that carry
// its sequence number with feedback, and a sender's bandwidth estimate
// (Google's congestion control in browsers and phones) grows on it. Without
// it the sender stays near its start rate for many seconds.
class HeaderExtensions {
 public:
  static constexpr const char* kTransportWideCc =
      "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01";
  // The id we give it in our offers.
  static constexpr int kTransportWideCcId = 3;

  // One codec of a transceiver's preferences (caps as webrtcbin reads
  // them): the extension and its transport-cc feedback.
  static void addToCodec(GstStructure* codec);
  // Our answer carries exactly the offered extensions that we support, under
  // the offer's ids, and transport-cc feedback for each payload type the
  // offer gave it to.
  static void matchOffer(GstSDPMessage* answer, const GstSDPMessage* offer);
  // The RTP sessions of a negotiated webrtcbin (one per m-line, or one for
  // a bundle) send their feedback every kFeedbackIntervalMs, as browsers
  // do, instead of with each RTCP report seconds apart.
  static void setFeedbackInterval(GstElement* webrtc, unsigned sessions);
  static constexpr int kFeedbackIntervalMs = 50;
};

}  // namespace rtc
