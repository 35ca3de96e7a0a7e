#pragma once

#include <memory>
#include <string>

typedef struct _GstElement GstElement;

namespace rtc {

class TransceiverList;

// NACK and retransmission (RFC 4588) as the descriptions negotiate them, on
// webrtcbin 1.22: transceivers it makes for a remote offer answer with the
// offer's nack and rtx, only video streams ask for lost packets, and their
// jitter buffers wait long enough for a retransmission to come back. The
// sending side's rtprtxsend is webrtcbin's own (rtx in the descriptions).
class Retransmission {
 public:
  // waitMs: how long a video jitter buffer with NACK waits for a missing packet.
  static void watch(GstElement* webrtc, std::shared_ptr<TransceiverList> transceivers, int waitMs);
  // Marks the transceivers whose m-line both descriptions give generic NACK.
  static void learnNegotiated(GstElement* webrtc, TransceiverList& transceivers);
  // Whether the m-section of this mid carries "a=rtcp-fb:<pt> nack" (not "nack pli").
  static bool hasNack(const std::string& sdp, const std::string& mid);
};

}  // namespace rtc
