/*
 * Plain value types that the connection's interfaces pass around: state enums, session
 * descriptions, ICE candidates and an error returned by value. None of them holds a lock or a
 * handle, so a copy stands on its own. The toString overloads are picked by the enum's type.
 */
#pragma once

#include <string>

namespace rtc {

// State enums carry the standard numbering (the W3C/WebRTC order), not
// GStreamer's; GstStates maps between them explicitly.
enum class SignalingState {
  kStable = 0,
  kHaveLocalOffer = 1,
  kHaveLocalPrAnswer = 2,
  kHaveRemoteOffer = 3,
  kHaveRemotePrAnswer = 4,
  kClosed = 5,
};

enum class IceConnectionState {
  kNew = 0,
  kChecking = 1,
  kConnected = 2,
  kCompleted = 3,
  kFailed = 4,
  kDisconnected = 5,
  kClosed = 6,
};

enum class PeerConnectionState {
  kNew = 0,
  kConnecting = 1,
  kConnected = 2,
  kDisconnected = 3,
  kFailed = 4,
  kClosed = 5,
};

enum class IceGatheringState {
  kNew = 0,
  kGathering = 1,
  kComplete = 2,
};

enum class DataChannelState {
  kConnecting = 0,
  kOpen = 1,
  kClosing = 2,
  kClosed = 3,
};

enum class MediaKind { kAudio = 0, kVideo = 1, kData = 2 };

// kStopped comes on top of the four send/receive combinations, so a switch over directions has
// five cases to handle.
enum class Direction {
  kSendRecv = 0,
  kSendOnly = 1,
  kRecvOnly = 2,
  kInactive = 3,
  kStopped = 4,
};

enum class SdpType { kOffer = 0, kPrAnswer = 1, kAnswer = 2, kRollback = 3 };

// An error as a value: empty message and kNone type means success.
struct RtcError {
  enum class Type { kNone, kInvalidParameter, kInvalidState, kInternal, kUnsupported };
  Type type = Type::kNone;
  std::string message;

  // Looks at the type alone: a message set beside kNone still counts as success, and an error with
  // an empty message still counts as a failure.
  bool ok() const { return type == Type::kNone; }
  static RtcError success() { return {}; }
  static RtcError make(Type type, std::string message) { return {type, std::move(message)}; }
};

struct SessionDescription {
  SdpType type = SdpType::kOffer;
  std::string sdp;
};

struct IceCandidate {
  std::string mid;
  // The default 0 is also the index of the first m-line, so it can't mark a missing index.
  int mlineIndex = 0;
  std::string candidate;  // "candidate:..." without the "a=" prefix
};

const char* toString(SignalingState state);
const char* toString(IceConnectionState state);
const char* toString(PeerConnectionState state);
const char* toString(IceGatheringState state);
const char* toString(DataChannelState state);
const char* toString(Direction direction);
const char* toString(SdpType type);

}  // namespace rtc
