/*
 * Hands the room's join, leave, user message and error events to the GroupControl behind owner_.
 * Each forwarding method loads the pointer once into a local, so the null check and the call see
 * the same value; with a null owner the event is dropped.
 */
#include "group_control/GroupControlObserver.h"

#include "corvane/GroupControl.h"

namespace corvane {

void GroupControlObserver::onUserJoined(const std::string& uid) {
  if (GroupControl* owner = owner_.load()) owner->onUserJoined(uid);
}

void GroupControlObserver::onUserLeave(const std::string& uid) {
  if (GroupControl* owner = owner_.load()) owner->onUserLeave(uid);
}

// Messages to the whole room are the members' business, not group control's.
void GroupControlObserver::onRoomMessage(const std::string&, const std::string&) {}

void GroupControlObserver::onUserMessage(const std::string& uid, const std::string& message) {
  if (GroupControl* owner = owner_.load()) owner->onUserMessage(uid, message);
}

void GroupControlObserver::onRoomError(int code) {
  if (GroupControl* owner = owner_.load()) owner->onRoomError(code);
}

}  // namespace corvane
