#pragma once

#include <functional>
#include <memory>
#include <string>

#include "RoomConnection.h"
#include "rtc/PeerConnection.h"

namespace bytertc {

// Sends one negotiation frame over the room: a description ("answer",
// "publishOffer") or a candidate with its line.
using SignalSend = std::function<void(const std::string& type, const std::string& text, int mlineIndex)>;

// Frames on the room's connection, addressed to a user (none: to the
// service). The connection is shared: sends after the room left go nowhere.
SignalSend signalSender(std::shared_ptr<RoomConnection> connection, std::string to);

void addRemoteCandidate(rtc::PeerConnection& connection, int mlineIndex, const std::string& candidate);

}  // namespace bytertc
