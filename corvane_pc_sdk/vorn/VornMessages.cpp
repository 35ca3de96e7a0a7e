/*
 * Builds the JSON text frames of the Vorn messages and splits incoming ones into kind, sender and
 * payload. Each builder fills an object with its members and serializes it through
 * vornWriteCompact. Payloads are embedded as JSON where they parse and as strings otherwise, and
 * VornParseInbound turns them back into text. No state is kept between calls.
 */
#include "VornMessages.h"

#include <chrono>
#include <exception>

#include <json/value.h>

#include "VornAccessInfo.h"
#include "VornJson.h"
#include "core/engine/JsonRead.h"
#include "core/engine/Log.h"

namespace corvane {
namespace {

// The text {"a":1} becomes a nested object, while text that is not JSON is kept whole as a string
// value.
Json::Value parseAppJson(const std::string& payload) {
  Json::Value parsed;
  std::string errors;
  if (parseJson(payload, parsed, {}, &errors)) return parsed;
  return Json::Value(payload);
}

// Uses the system clock, which can jump when it is set, so differences between two stamps are not
// reliable durations.
int64_t wallMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The members every frame with a payload carries.
void stampPayload(Json::Value& frame, const std::string& payload) {
  // Each frame gets a fresh id, so building the same payload twice gives two different messages.
  frame["mid"] = VornGenerateUuidV4();
  frame["ts"] = Json::Int64(wallMs());
  frame["payload"] = parseAppJson(payload);
}

// The revision decides the kind, so VornBuildGroupInput with an empty revision produces an
// ordinary broadcast.
std::string buildBroadcast(const std::string& payload, const std::string& revision) {
  Json::Value frame(Json::objectValue);
  frame["kind"] = revision.empty() ? "broadcast" : "groupInput";
  if (!revision.empty()) frame["revision"] = revision;
  // Stays empty for both kinds; VornBuildBroadcast ignores the sender id it is given.
  frame["from"] = "";
  stampPayload(frame, payload);
  return vornWriteCompact(frame);
}

// An empty track leaves the member out instead of sending an empty string.
void setTrack(Json::Value& frame, const std::string& track) {
  if (!track.empty()) frame["track"] = track;
}

}  // namespace

std::string VornBuildBroadcast(const std::string& payload, const std::string& /*senderId*/) {
  return buildBroadcast(payload, std::string());
}

std::string VornBuildGroupInput(const std::string& payload, const std::string& revision) {
  return buildBroadcast(payload, revision);
}

std::string VornBuildUser(const std::string& target, const std::string& payload, const std::string& senderId) {
  Json::Value frame(Json::objectValue);
  frame["kind"] = "user";
  frame["from"] = senderId;
  frame["to"] = target;
  stampPayload(frame, payload);
  return vornWriteCompact(frame);
}

std::string VornBuildSubscribeControl(const std::string& op, const std::string& senderId, const std::string& track) {
  Json::Value frame(Json::objectValue);
  frame["kind"] = "subscribeControl";
  frame["from"] = senderId;
  frame["op"] = op;
  setTrack(frame, track);
  return vornWriteCompact(frame);
}

std::string VornBuildMediaState(const std::string& event, const std::string& senderId, const std::string& track) {
  Json::Value frame(Json::objectValue);
  frame["kind"] = "mediaState";
  frame["from"] = senderId;
  frame["event"] = event;
  setTrack(frame, track);
  return vornWriteCompact(frame);
}

std::string VornBuildTrackState(const std::string& dir, const std::string& streamType, const std::string& track,
                                bool active, const std::string& senderId) {
  Json::Value frame(Json::objectValue);
  frame["kind"] = "trackState";
  frame["from"] = senderId;
  frame["session_id"] = "";
  frame["dir"] = dir;
  frame["stream_type"] = streamType;
  frame["active"] = active;
  setTrack(frame, track);
  return vornWriteCompact(frame);
}

std::string VornBuildHeartbeat() {
  Json::Value frame(Json::objectValue);
  frame["kind"] = "heartbeat";
  frame["ts"] = Json::Int64(wallMs());
  return vornWriteCompact(frame);
}

bool VornParseInbound(const std::string& text, std::string& kind, std::string& payload, std::string& from) {
  Json::Value frame;
  std::string errors;
  if (!parseJson(text, frame, {}, &errors)) {
    warn("VornParseInbound: json parse failed: {}", errors);
    return false;
  }
  try {
    // Both values are read before either output is assigned, so a wrong type throws with the
    // outputs untouched. A missing member reads as an empty string.
    std::string frameKind = frame["kind"].asString();
    std::string frameFrom = frame["from"].asString();
    kind = std::move(frameKind);
    from = std::move(frameFrom);
    // A frame without a payload is valid, and the caller's payload string then keeps its old
    // content.
    if (!frame.isMember("payload")) return true;
    const Json::Value& body = frame["payload"];
    // A string comes out without its quotes; other values are serialized anew, so spacing and key
    // order may differ from what was sent.
    payload = body.isString() ? body.asString() : vornWriteCompact(body);
    return true;
  } catch (const std::exception& e) {
    warn("VornParseInbound: rejected malformed frame: {}", e.what());
    return false;
  }
}

}  // namespace corvane
