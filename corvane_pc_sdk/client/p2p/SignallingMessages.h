#pragma once

#include "rtc/RtcTypes.h"

#include <string>

namespace corvane::p2p {

// The texts of the peer-to-peer signalling room. Server frames are
// {event, data}; "specifiedMsg" carries {key, value}; every nested text is JSON.
// A reader returns false for text that does not parse or has members of other
// JSON types than these.

struct ServerFrame {
  std::string event;
  std::string data;
};
bool parseServerFrame(const std::string& text, ServerFrame& out);

// "ownJoinRoom": the last user of the list (false when the list is empty).
bool lastJoinedUser(const std::string& data, std::string& userId);
// "otherUserJoinRoom": the user who joined.
bool otherJoinedUser(const std::string& data, std::string& userId);

struct SpecifiedMessage {
  std::string key;
  std::string value;
};
bool parseSpecifiedMessage(const std::string& data, SpecifiedMessage& out);

// The `sdp` of an offer or answer value.
bool readDescription(const std::string& value, std::string& sdp);
// Incoming candidates carry the stream id under `id` and the line index under `label`.
bool readRemoteCandidate(const std::string& value, rtc::IceCandidate& out);

// Payloads: a description keyed by its type ("re_" first while renegotiating),
// and a candidate with the index under `id` and the stream id under `label`.
std::string descriptionPayload(const std::string& type, const std::string& sdp, bool renegotiating);
std::string candidatePayload(const rtc::IceCandidate& candidate);
// The frame that carries a payload to the one remote user.
std::string outgoingFrame(const std::string& payload, const std::string& remoteUserId);

}  // namespace corvane::p2p
