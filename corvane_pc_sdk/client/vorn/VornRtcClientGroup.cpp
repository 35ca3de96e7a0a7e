// Group input on a leg: the roster and readiness the edge reports for the
// group's data room, selections, scoped input and plain broadcasts.
#include <json/json.h>

#include "client/vorn/VornClock.h"
#include "client/vorn/VornInboundDiagnostics.h"
#include "client/vorn/VornRtcClient.h"
#include "core/engine/Log.h"
#include "corvane/GroupControl.h"
#include "vorn/VornMessages.h"

namespace corvane {
namespace {

// Counts over all legs of the process, and only while broadcast diagnostics are on.
std::atomic<uint64_t> g_broadcastsSent{0};

// Ends in a line feed, as the JSON library's fast writer writes it.
std::string buildGroupSelection(const std::string& revision, const std::set<std::string>& members) {
  // The set yields its members sorted and without duplicates, so {"b", "a"} is written as
  // ["a","b"] and equal selections give equal lists.
  Json::Value frame(Json::objectValue);
  frame["kind"] = "groupSelection";
  frame["from"] = "";
  frame["revision"] = revision;
  Json::Value list(Json::arrayValue);
  for (const auto& member : members) list.append(member);
  frame["members"] = list;
  Json::StreamWriterBuilder writer;
  // An empty indentation puts the frame on one line; the line feed is then added by hand.
  writer["indentation"] = "";
  return Json::writeString(writer, frame) + "\n";
}

}  // namespace

// Returns a copy, so the caller can read it without the mutex while a new roster comes in.
VornRtcClient::GroupRoster VornRtcClient::groupRoster() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return groupRoster_;
}

VornRtcClient::GroupReadiness VornRtcClient::groupReadiness() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return groupReadiness_;
}

// A roster with a revision is the sign that the edge handles groups; createPeerConnection empties
// it, so each new connection must earn it again.
bool VornRtcClient::supportsScopedGroupInput() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return !groupRoster_.revision.empty();
}

bool VornRtcClient::sendGroupSelection(const std::string& revision, const std::set<std::string>& members) {
  return sendControl(buildGroupSelection(revision, members));
}

bool VornRtcClient::sendScopedGroupInput(const std::string& payload, const std::string& revision) {
  return sendControl(VornBuildGroupInput(payload, revision));
}

// Reaches one member by switching the selection for a moment: select the target, send the input,
// put the old selection back.
bool VornRtcClient::sendScopedGroupInputTo(const std::string& target, const std::string& payload,
                                           const std::string& restoreRevision,
                                           const std::set<std::string>& restoreMembers) {
  // All three frames use this one channel. Fetching it anew each time could split them over two
  // connections if the leg reconnects in between.
  auto channel = controlChannelRef();
  // The prefix marks a passing selection; the inbound side ignores rosters with it. Its 7
  // characters and the 36 of the UUID make 43, and 21 zeros fill it up to 64.
  std::string revision = "target:" + VornGenerateUuidV4();
  revision.resize(64, '0');
  // Without the selection the input would reach the previously chosen members, so nothing more is
  // sent.
  if (!sendControl(buildGroupSelection(revision, {target}), channel)) return false;
  const bool sent = sendControl(VornBuildGroupInput(payload, revision), channel);
  // Restored even if the input failed, or later group input would go to the target alone. The
  // result tells only about the input.
  sendControl(buildGroupSelection(restoreRevision, restoreMembers), channel);
  return sent;
}

void VornRtcClient::sendPrimaryGroupInput(const std::string& payload) {
  sendControl(VornBuildBroadcast(payload, senderId()));
}

bool VornRtcClient::sendRoomBroadcastDirect(const std::string& payload) {
  if (VornInboundDiagnostics::fromEnvironment().broadcast) {
    const uint64_t n = ++g_broadcastsSent;
    const bool heartbeat = payload.find("groupHeartbeat") != std::string::npos;
    const bool touch = payload.find("touchType") != std::string::npos;
    // Touches that are neither heartbeats nor event SDK payloads are logged each time, everything
    // else only when the count reaches a multiple of 1000.
    if ((touch && !heartbeat && payload.find("\"eventSdk\"") == std::string::npos) || n % 1000 == 0)
      info("VORN BCAST TX n={} pad={} ts={} hb={} touch={} len={}", n, pad(), vornWallMs(), heartbeat, touch,
           payload.size());
  }
  return sendControl(VornBuildBroadcast(payload, senderId()));
}

// The phone window's pause pill: the group, not the leg, holds the state.
void VornRtcClient::pauseEventSync() { GroupControl::instance()->pauseEventSync(); }

void VornRtcClient::resumeEventSync() { GroupControl::instance()->resumeEventSync(); }

}  // namespace corvane
