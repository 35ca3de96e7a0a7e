/*
 * Translates between the signalling room's JSON texts and plain structs. Incoming text is
 * unwrapped in layers: the frame gives an event and its data, the data of a "specifiedMsg" gives a
 * key and value, and the value gives a description or candidate. Outgoing text is built the other
 * way round, each layer serialized to a string before the next one wraps it.
 */
#include "client/p2p/SignallingMessages.h"

#include "client/JsonText.h"
#include "core/engine/utils.h"

namespace corvane::p2p {

// The event may already be written when reading the data fails, so use the output only after true.
bool parseServerFrame(const std::string& text, ServerFrame& out) {
  Json::Value root;
  return parseObject(text, root) && readText(root, "event", out.event) && readText(root, "data", out.data);
}

bool lastJoinedUser(const std::string& data, std::string& userId) {
  Json::Value root;
  if (!parseObject(data, root) || !root["users"].isArray()) return false;
  bool found = false;
  for (const auto& user : root["users"]) {
    std::string id;
    // One malformed entry rejects the whole list, even when earlier entries were valid and userId
    // has already been assigned.
    if (!user.isObject() || !readText(user, "userId", id)) return false;
    userId = id;
    found = true;
  }
  return found;
}

bool otherJoinedUser(const std::string& data, std::string& userId) {
  Json::Value root;
  if (!parseObject(data, root) || !root["user"].isObject()) return false;
  return readText(root["user"], "userId", userId);
}

bool parseSpecifiedMessage(const std::string& data, SpecifiedMessage& out) {
  Json::Value root;
  return parseObject(data, root) && readText(root, "key", out.key) && readText(root, "value", out.value);
}

bool readDescription(const std::string& value, std::string& sdp) {
  Json::Value root;
  return parseObject(value, root) && readText(root, "sdp", sdp);
}

bool readRemoteCandidate(const std::string& value, rtc::IceCandidate& out) {
  Json::Value root;
  if (!parseObject(value, root) || !root["label"].isInt()) return false;
  rtc::IceCandidate candidate;
  // readText also takes numbers, so an `id` sent as 0 becomes the mid "0".
  if (!readText(root, "id", candidate.mid) || !readText(root, "candidate", candidate.candidate)) return false;
  candidate.mlineIndex = root["label"].asInt();
  // Assigned last, so a rejected candidate leaves the output untouched.
  out = std::move(candidate);
  return true;
}

std::string descriptionPayload(const std::string& type, const std::string& sdp, bool renegotiating) {
  Json::Value value;
  value["sdp"] = sdp;
  Json::Value payload;
  // An "offer" becomes "re_offer" while renegotiating.
  payload["key"] = (renegotiating ? "re_" : "") + type;
  payload["value"] = utils::toJsonString(value);
  return utils::toJsonString(payload);
}

std::string candidatePayload(const rtc::IceCandidate& candidate) {
  Json::Value value;
  value["candidate"] = candidate.candidate;
  value["id"] = candidate.mlineIndex;
  value["label"] = candidate.mid;
  Json::Value payload;
  payload["key"] = "ice_candidate";
  payload["value"] = utils::toJsonString(value);
  return utils::toJsonString(payload);
}

std::string outgoingFrame(const std::string& payload, const std::string& remoteUserId) {
  Json::Value frame;
  frame["data"] = payload;
  frame["event"] = "specifiedMsg";
  // Appending to the missing member turns it into an array, here with one entry.
  frame["targetUserIds"].append(remoteUserId);
  return utils::toJsonString(frame);
}

}  // namespace corvane::p2p
