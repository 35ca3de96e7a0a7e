#pragma once

typedef struct _GstElement GstElement;

namespace rtc {

// Transceivers that webrtcbin made for the m-lines of a remote offer know no
// codecs of their own, so a later local offer cannot describe them ("Could not
// reuse transceiver"). This gives each such transceiver the codecs its m-line
// of the remote description offered (retransmission and FEC excepted: webrtcbin
// adds those itself). On the signalling thread, once our answer to the remote offer is set.
void adoptRemoteCodecs(GstElement* webrtc);

}  // namespace rtc
