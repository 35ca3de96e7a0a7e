#pragma once

#include <gst/gst.h>

#include "rtc/PeerConnection.h"

namespace rtc::bench {

// Installs a probe on the pad where the connection's video pictures leave
// for the encoder (its senders' valves); false when it has none.
bool onSenderPictures(PeerConnection& pc, void (*install)(GstPad* pad));

}  // namespace rtc::bench
