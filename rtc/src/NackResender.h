#pragma once

#include <functional>
#include <memory>

typedef struct _GstElement GstElement;

namespace rtc {

// Generic NACK (RFC 4585) without RTX: the sender resends the original
// packet on its media SSRC, as Google's stack does. webrtcbin's rtprtxsend
// takes the session's retransmission requests and answers only those of a
// stream with an rtx payload type; for the others this keeps the last
// packets sent into each session and sends a requested one again.
class NackResender {
 public:
  // Whether the stream of this SSRC (ours) resends on its media SSRC.
  using Resends = std::function<bool(unsigned ssrc)>;
  // Watches the sessions rtpbin makes for sending; lives as long as rtpbin.
  static void watch(GstElement* rtpbin, Resends resends);
};

}  // namespace rtc
