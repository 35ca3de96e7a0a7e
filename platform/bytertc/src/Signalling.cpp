/*
 * Turns negotiation data into JSON frames for the room connection, and feeds candidates received
 * from the other side into a peer connection.
 */
#include "Signalling.h"

#include <json/value.h>

#include "JsonText.h"

namespace bytertc {

SignalSend signalSender(std::shared_ptr<RoomConnection> connection, std::string to) {
  // The returned function shares ownership of the connection, so it stays valid for as long as the
  // sender is kept.
  return [connection = std::move(connection), to = std::move(to)](const std::string& type, const std::string& text,
                                                                  int mlineIndex) {
    Json::Value frame;
    frame["type"] = type;
    if (!to.empty()) frame["to"] = to;
    // Descriptions ignore mlineIndex; every other type is framed as a candidate.
    if (type == "answer" || type == "publishOffer") {
      frame["sdp"] = text;
    } else {
      frame["candidate"] = text;
      frame["mlineIndex"] = mlineIndex;
    }
    connection->send(compactJson(frame));
  };
}

void addRemoteCandidate(rtc::PeerConnection& connection, int mlineIndex, const std::string& candidate) {
  rtc::IceCandidate ice;
  ice.mlineIndex = mlineIndex;
  ice.candidate = candidate;
  connection.addIceCandidate(ice, [](const rtc::RtcError&) {});
}

}  // namespace bytertc
