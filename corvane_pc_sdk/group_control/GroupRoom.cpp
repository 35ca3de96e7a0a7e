/*
 * Keeps at most one joined ByteRTC room together with the engine that made it, and sends the
 * group's messages through it. prepare either joins a room, adds pads to the one already joined or
 * refuses a different one; leave and teardown both end in leaveAndRelease, after which prepare may
 * join anew. The send methods do nothing without a room.
 */
#include "group_control/GroupRoom.h"

#include "bytertc/BytertcRoomEngine.h"
#include "bytertc/BytertcVideoEngine.h"
#include "core/engine/Log.h"
#include "group_control/GroupMessages.h"

namespace corvane {
namespace {

constexpr int kEngineIndex = 0;
constexpr int kRoomCapacity = 20;

const char* boolText(bool value) { return value ? "true" : "false"; }

}  // namespace

GroupRoom::GroupRoom() = default;
GroupRoom::~GroupRoom() = default;

void GroupRoom::prepare(const std::string& appId, const std::string& roomId, const std::string& token,
                        const std::string& userId, const std::vector<std::string>& pads, ErrorCallback onError,
                        const std::shared_ptr<RoomEngineObserver>& observer) {
  // The room is the same when room, app and user match; the token does not count, and the current
  // connection and its observer stay as they are.
  if (room_ && room_->roomId == roomId && room_->appId == appId && room_->userId == userId) {
    // The set drops duplicates: with {A, B} in the room, preparing B and C logs addedPods=2 and
    // totalPods=3.
    room_->pads.insert(pads.begin(), pads.end());
    // An empty callback must not replace the one already stored.
    if (onError) room_->onError = std::move(onError);
    debug("GroupControl reuse ByteRTC room {}, addedPods={}, totalPods={}", roomId, pads.size(), room_->pads.size());
    return;
  }
  // Another identity is refused, not switched to: the current room stays untouched and the caller
  // has to leave it first. The error goes to the callback of this call, not to the stored one.
  if (room_) {
    error("GroupControl rejected second ByteRTC room: currentRoom={} requestedRoom={} sameAppId={} sameUserId={}",
          room_->roomId, roomId, boolText(room_->appId == appId), boolText(room_->userId == userId));
    if (onError) onError(-1, "ByteRTC group-control room identity changed");
    return;
  }
  debug("GroupControl create ByteRTC room roomId={} userId={} podCount={}", roomId, userId, pads.size());
  auto room = std::make_shared<Info>();
  room->roomId = roomId;
  room->token = token;
  room->appId = appId;
  room->userId = userId;
  room->pads.insert(pads.begin(), pads.end());
  room->onError = std::move(onError);
  // The engine stays until the room is left, also when no room comes of it.
  if (!groupEngine_) groupEngine_ = std::make_shared<BytertcVideoEngine>(appId, kEngineIndex, kRoomCapacity, "");
  room->roomEngine = groupEngine_->createRoomEngine(userId, roomId, token);
  // room_ is still empty here, so the next prepare tries again from the start.
  if (!room->roomEngine) {
    error("GroupControl failed to create ByteRTC room engine {}", roomId);
    if (room->onError) room->onError(-1, "ByteRTC failed to create group-control room engine");
    return;
  }
  // Set before joining, so that events of the join already find the observer.
  room->roomEngine->setRoomEngineObserver(observer);
  room->roomEngine->createAndJoinRoom();
  room_ = std::move(room);
}

// All three values must match, so a late leave for an earlier room cannot end the current one.
void GroupRoom::leave(const std::string& appId, const std::string& roomId, const std::string& userId) {
  if (!room_ || room_->appId != appId || room_->roomId != roomId || room_->userId != userId) {
    info("GroupControl ignore stale ByteRTC leave: requestedRoom={}, requestedUser={}, currentRoom={}, currentUser={}",
         roomId, userId, room_ ? room_->roomId : std::string(), room_ ? room_->userId : std::string());
    return;
  }
  leaveAndRelease();
}

void GroupRoom::teardown() {
  if (room_ && room_->roomEngine) room_->roomEngine->setRoomEngineObserver(nullptr);
  leaveAndRelease();
}

// The order matters: the room is left and removed from the engine while room_ still holds its id,
// and the engine goes last.
void GroupRoom::leaveAndRelease() {
  if (room_ && room_->roomEngine) {
    room_->roomEngine->leaveRoom();
    if (groupEngine_) groupEngine_->removeRoomEngine(room_->roomId);
  }
  room_.reset();
  if (groupEngine_) {
    BytertcVideoEngine::destroy(groupEngine_);
    groupEngine_.reset();
  }
}

// Taking out the last pad does not leave the room; the caller gets 0 and decides.
size_t GroupRoom::removePad(const std::string& padCode) {
  if (!room_) return 0;
  room_->pads.erase(padCode);
  return room_->pads.size();
}

bool GroupRoom::joined() const { return room_ && room_->roomEngine; }

bool GroupRoom::hasPad(const std::string& padCode) const { return room_ && room_->pads.count(padCode) > 0; }

void GroupRoom::announceStart(const std::set<std::string>& selectedPods) {
  if (!joined()) return;
  std::vector<std::string> prepared;
  for (const auto& pad : selectedPods)
    if (room_->pads.count(pad)) prepared.push_back(pad);
  // Nothing is sent when no selected pad is known, because an empty list is what announceStop
  // sends. With A, B, C selected and A, B in the room, two are announced and one is logged as
  // missing.
  if (!prepared.empty()) room_->roomEngine->sendRoomMessage(group_messages::memberAnnouncement(prepared));
  info("GroupControl::startEventSync reuse ByteRTC room: roomId={}, selectedPods={}, preparedPods={}, missingPods={}",
       room_->roomId, selectedPods.size(), prepared.size(), selectedPods.size() - prepared.size());
}

void GroupRoom::announceStop() {
  if (joined()) room_->roomEngine->sendRoomMessage(group_messages::memberAnnouncement({}));
}

void GroupRoom::sendRoomMessage(const std::string& message) {
  if (joined()) room_->roomEngine->sendRoomMessage(message);
}

void GroupRoom::sendUserMessage(const std::string& padCode, const std::string& message) {
  if (joined() && room_->pads.count(padCode)) room_->roomEngine->sendUserMessage(padCode, message);
}

void GroupRoom::reportError(int code) {
  error("GroupControl::onRoomError {}", code);
  if (room_ && room_->onError) room_->onError(code, "ByteRTC failed to join group-control room, error=" + std::to_string(code));
}

}  // namespace corvane
