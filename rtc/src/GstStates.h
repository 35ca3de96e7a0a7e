#pragma once

#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include "rtc/RtcTypes.h"

namespace rtc {

// GStreamer's enums follow their own order; these map them onto the standard one.
SignalingState fromGst(GstWebRTCSignalingState state);
IceConnectionState fromGst(GstWebRTCICEConnectionState state);
PeerConnectionState fromGst(GstWebRTCPeerConnectionState state);
IceGatheringState fromGst(GstWebRTCICEGatheringState state);
DataChannelState fromGst(GstWebRTCDataChannelState state);
Direction fromGst(GstWebRTCRTPTransceiverDirection direction);
GstWebRTCRTPTransceiverDirection toGst(Direction direction);
GstWebRTCSDPType toGst(SdpType type);

}  // namespace rtc
