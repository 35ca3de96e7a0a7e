// Group control's sends to the members and its group room, by stream type.
#include "corvane/GroupControl.h"

#include "core/engine/Log.h"
#include "group_control/GroupControlObserver.h"
#include "group_control/GroupMessages.h"
#include "group_control/GroupRoom.h"
#include "group_control/GroupSignalling.h"
#include "group_control/GroupThread.h"

namespace corvane {

// Works from whichever thread calls it: the message is copied into the task, and streamType is
// read only when the task runs on the group thread. A message sent before the token reply has set
// the type can therefore still find its route if that reply is applied first.
void GroupControl::sendRoomMessage(const std::string& message) {
  post([this, message] { routeRoomMessage(message); });
}

// Picks the channel by stream type: 1 uses the group room, 2 the signalling socket, 4 the
// registered Vorn group. Type 3 has no branch here, so it ends in the default with a warning, as
// does a type not yet set.
void GroupControl::routeRoomMessage(const std::string& message) {
  switch (const int type = streamType.load()) {
    case 1:
      room_->sendRoomMessage(message);
      break;
    // The socket takes the message wrapped as a broadcast event, while the other two routes pass
    // it on as it came. Without a socket nothing is sent, though the debug line is still written.
    case 2: {
      const std::string event = group_messages::broadcastEvent(message);
      debug("GroupControl::sendRoomMessage {}", message);
      if (signalSocket_) signalSocket_->send(event);
      break;
    }
    case 4:
      broadcastToVornGroup(message);
      break;
    default:
      warn("GroupControl::sendRoomMessage dropped: streamType={}", type);
      break;
  }
}

void GroupControl::sendUserMessage(const std::string& padCode, const std::string& message) {
  post([this, padCode, message] { routeUserMessage(padCode, message); });
}

// Only types 1 and 4 can address a single member. With other types the message is dropped without
// a log line, unlike a room message.
void GroupControl::routeUserMessage(const std::string& padCode, const std::string& message) {
  switch (streamType.load()) {
    case 1:
      room_->sendUserMessage(padCode, message);
      break;
    case 4:
      sendToVornMember(padCode, message);
      break;
    default:
      break;
  }
}

void GroupControl::sendInputText(const std::string& padCode, const std::string& text) {
  sendUserMessage(padCode, text);
}

void GroupControl::enableControl(const std::string& padCode, bool open) {
  sendUserMessage(padCode, group_messages::enableControl(open));
}

// ---- room events (from the ByteRTC engine's thread) ----

void GroupControl::onUserJoined(const std::string& userId) { debug("GroupControl::onUserJoined {}", userId); }

void GroupControl::onUserLeave(const std::string& userId) { debug("GroupControl::onUserLeave {}", userId); }

// Arrives on the engine's thread, so the answer is posted: it reads selectedPods_ and room_, which
// belong to the group thread.
void GroupControl::onUserMessage(const std::string& userId, const std::string& message) {
  post([this, userId, message] { answerUserMessage(userId, message); });
}

// A pad's agent that joined the room learns whether it takes part. Only the
// pad itself may ask, and only a pad the room was prepared with is answered,
// so no member can switch control on or off for another.
void GroupControl::answerUserMessage(const std::string& sender, const std::string& message) {
  group_messages::Notice notice;
  if (!group_messages::parseNotice(message, notice)) return;
  if (notice.key != "userjoin" || !active_.load()) return;
  // For example, a notice with data P1 sent by P2 stops here, and so does one from P1 about itself
  // if the room has no pad P1.
  if (notice.data != sender || !room_->hasPad(notice.data)) {
    debug("GroupControl::onUserMessage userjoin of {} from {} not answered", notice.data, sender);
    return;
  }
  // A pad that is known but not selected is answered too, with false, so it learns that it takes
  // no part.
  enableControl(notice.data, selectedPods_.count(notice.data) > 0);
}

void GroupControl::onRoomError(int code) {
  post([this, code] { room_->reportError(code); });
}

// ---- the group room ----

void GroupControl::createAndJoinGroupControlRoom(const std::string& appId, const std::string& roomId,
                                                 const std::string& token, const std::string& userId) {
  createAndJoinGroupControlRoom(appId, roomId, token, userId, {}, nullptr);
}

void GroupControl::createAndJoinGroupControlRoom(const std::string& appId, const std::string& roomId,
                                                 const std::string& token, const std::string& userId,
                                                 const std::vector<std::string>& pads) {
  createAndJoinGroupControlRoom(appId, roomId, token, userId, pads, nullptr);
}

void GroupControl::createAndJoinGroupControlRoom(const std::string& appId, const std::string& roomId,
                                                 const std::string& token, const std::string& userId,
                                                 const std::vector<std::string>& pads, ErrorCallback onError) {
  // The lambda holds the arguments by reference, onError included, so it has to finish before this
  // call returns. Queuing it for later would leave the references dangling.
  onGroupThread([&] { createAndJoinRoomOnThread(appId, roomId, token, userId, pads, std::move(onError)); });
}

// Must run on the group thread. The public overloads get there through onGroupThread, while
// applyGroupToken is already on it and calls this directly for stream type 1.
void GroupControl::createAndJoinRoomOnThread(const std::string& appId, const std::string& roomId,
                                             const std::string& token, const std::string& userId,
                                             const std::vector<std::string>& pads, ErrorCallback onError) {
  room_->prepare(appId, roomId, token, userId, pads, std::move(onError), roomObserver_);
}

void GroupControl::leaveRoom(const std::string& appId, const std::string& roomId, const std::string& userId) {
  onGroupThread([&] { room_->leave(appId, roomId, userId); });
}

// Takes the pad out of the room, the selection and, if it held that role, the master's place.
// Removing a follower leaves masterPad_ as it is.
void GroupControl::removeGroupControlPod(const std::string& padCode) {
  onGroupThread([&] {
    const size_t remaining = room_->removePad(padCode);
    selectedPods_.erase(padCode);
    {
      // currentMaster reads masterPad_ from the timer thread as well, so being on the group thread
      // is not enough to change it.
      std::lock_guard<std::mutex> lock(masterMutex_);
      if (masterPad_ == padCode) masterPad_.clear();
    }
    debug("GroupControl remove cloud pod {}, remainingPods={}", padCode, remaining);
  });
}

}  // namespace corvane
