#include "RtcRoom.h"

#include <utility>

namespace bytertc {

RtcRoom::RtcRoom(std::string roomId, std::shared_ptr<rtc::TaskThread> events)
    : roomId_(std::move(roomId)), events_(std::move(events)) {}

template <class F>
void RtcRoom::raise(F&& f) {
  events_->post([shared = shared_, f = std::forward<F>(f)]() mutable {
    if (IRTCRoomEventHandler* handler = shared->handler.load()) f(*handler);
  });
}

int RtcRoom::setRTCRoomEventHandler(IRTCRoomEventHandler* handler) {
  // Clearing waits for an event being raised, so none follows.
  if (!handler && !events_->isCurrent()) {
    shared_->handler.store(nullptr);
    events_->blockingCall([] {});
    return 0;
  }
  shared_->handler.store(handler);
  return 0;
}

int RtcRoom::joinRoom(const char* token, const UserInfo& user, const RTCRoomConfig&) {
  if (!token || !user.uid || !*user.uid) return -1;
  if (joined_) return -2;
  userId_ = user.uid;
  raise([roomId = roomId_, uid = userId_](IRTCRoomEventHandler& handler) {
    handler.onRoomStateChanged(roomId.c_str(), uid.c_str(), kRoomStateNoEndpoint, "{\"reason\":\"no room endpoint\"}");
  });
  return 0;
}

int RtcRoom::leaveRoom() {
  if (!joined_) return 0;
  joined_ = false;
  raise([](IRTCRoomEventHandler& handler) { handler.onLeaveRoom(RtcRoomStats{}); });
  return 0;
}

int RtcRoom::updateToken(const char* token) { return token && joined_ ? 0 : -1; }

int64_t RtcRoom::sendRoomMessage(const char* message) { return message && joined_ ? 0 : -1; }

int64_t RtcRoom::sendUserMessage(const char* uid, const char* message, MessageConfig) {
  return uid && message && joined_ ? 0 : -1;
}

int RtcRoom::publishStream(MediaStreamType) { return joined_ ? 0 : -1; }
int RtcRoom::unpublishStream(MediaStreamType) { return joined_ ? 0 : -1; }
int RtcRoom::subscribeStream(const char* uid, MediaStreamType) { return uid && joined_ ? 0 : -1; }
int RtcRoom::unsubscribeStream(const char* uid, MediaStreamType) { return uid && joined_ ? 0 : -1; }

void RtcRoom::destroy() {
  shared_->handler.store(nullptr);
  delete this;
}

}  // namespace bytertc
