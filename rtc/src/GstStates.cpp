/*
 * Translates webrtcbin's enums into the layer's own, and directions and SDP types back again. The
 * functions are pure and share no state, so they can be called from any thread. The switches have
 * no default, which lets the compiler warn when an enum gains a value. A value that matches no
 * case leaves the switch and gets the fixed fallback at the end of its function.
 */
#include "GstStates.h"

namespace rtc {

SignalingState fromGst(GstWebRTCSignalingState state) {
  switch (state) {
    case GST_WEBRTC_SIGNALING_STATE_STABLE: return SignalingState::kStable;
    case GST_WEBRTC_SIGNALING_STATE_CLOSED: return SignalingState::kClosed;
    case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_OFFER: return SignalingState::kHaveLocalOffer;
    case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_OFFER: return SignalingState::kHaveRemoteOffer;
    case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_PRANSWER: return SignalingState::kHaveLocalPrAnswer;
    case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_PRANSWER: return SignalingState::kHaveRemotePrAnswer;
  }
  // An unknown signaling state reads as closed, so it is not taken for one in which negotiation
  // can go on.
  return SignalingState::kClosed;
}

IceConnectionState fromGst(GstWebRTCICEConnectionState state) {
  switch (state) {
    case GST_WEBRTC_ICE_CONNECTION_STATE_NEW: return IceConnectionState::kNew;
    case GST_WEBRTC_ICE_CONNECTION_STATE_CHECKING: return IceConnectionState::kChecking;
    case GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED: return IceConnectionState::kConnected;
    case GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED: return IceConnectionState::kCompleted;
    case GST_WEBRTC_ICE_CONNECTION_STATE_FAILED: return IceConnectionState::kFailed;
    case GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED: return IceConnectionState::kDisconnected;
    case GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED: return IceConnectionState::kClosed;
  }
  // Closed is the fallback here too: an unknown value must not look like a working connection.
  return IceConnectionState::kClosed;
}

PeerConnectionState fromGst(GstWebRTCPeerConnectionState state) {
  switch (state) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW: return PeerConnectionState::kNew;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: return PeerConnectionState::kConnecting;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: return PeerConnectionState::kConnected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: return PeerConnectionState::kDisconnected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: return PeerConnectionState::kFailed;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: return PeerConnectionState::kClosed;
  }
  // Same choice as for the ICE state, so both read alike on an unknown value.
  return PeerConnectionState::kClosed;
}

IceGatheringState fromGst(GstWebRTCICEGatheringState state) {
  switch (state) {
    case GST_WEBRTC_ICE_GATHERING_STATE_NEW: return IceGatheringState::kNew;
    case GST_WEBRTC_ICE_GATHERING_STATE_GATHERING: return IceGatheringState::kGathering;
    case GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE: return IceGatheringState::kComplete;
  }
  // An unknown value counts as finished, so code waiting for the end of gathering is not held up
  // by it.
  return IceGatheringState::kComplete;
}

DataChannelState fromGst(GstWebRTCDataChannelState state) {
  switch (state) {
    case GST_WEBRTC_DATA_CHANNEL_STATE_CONNECTING: return DataChannelState::kConnecting;
    case GST_WEBRTC_DATA_CHANNEL_STATE_OPEN: return DataChannelState::kOpen;
    case GST_WEBRTC_DATA_CHANNEL_STATE_CLOSING: return DataChannelState::kClosing;
    case GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED: return DataChannelState::kClosed;
  }
  // Here the fallback is the first state and not the last: an unknown value means not open yet,
  // rather than a channel that is gone.
  return DataChannelState::kConnecting;
}

Direction fromGst(GstWebRTCRTPTransceiverDirection direction) {
  switch (direction) {
    case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV: return Direction::kSendRecv;
    case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY: return Direction::kSendOnly;
    case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY: return Direction::kRecvOnly;
    case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE: return Direction::kInactive;
    // GStreamer has no stopped direction, so NONE stands for it. toGst() uses the same pair, which
    // keeps a direction unchanged over a round trip.
    case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_NONE: return Direction::kStopped;
  }
  return Direction::kStopped;
}

// Inverse of the direction mapping above; a case changed in one must be changed in the other.
GstWebRTCRTPTransceiverDirection toGst(Direction direction) {
  switch (direction) {
    case Direction::kSendRecv: return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV;
    case Direction::kSendOnly: return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY;
    case Direction::kRecvOnly: return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY;
    case Direction::kInactive: return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE;
    case Direction::kStopped: return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_NONE;
  }
  return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_NONE;
}

// The opposite mapping, from webrtcbin's type to ours, is in GstDescriptions::read().
GstWebRTCSDPType toGst(SdpType type) {
  switch (type) {
    case SdpType::kOffer: return GST_WEBRTC_SDP_TYPE_OFFER;
    case SdpType::kPrAnswer: return GST_WEBRTC_SDP_TYPE_PRANSWER;
    case SdpType::kAnswer: return GST_WEBRTC_SDP_TYPE_ANSWER;
    case SdpType::kRollback: return GST_WEBRTC_SDP_TYPE_ROLLBACK;
  }
  // Reached only by a value outside the enum, which then goes out as an offer.
  return GST_WEBRTC_SDP_TYPE_OFFER;
}

}  // namespace rtc
