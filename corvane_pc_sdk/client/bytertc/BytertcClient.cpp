/*
 * Runs a phone session over a ByteRTC room. start borrows an engine for the pad, creates the room
 * and joins it; when the phone publishes, its stream is subscribed into the render sink. Room and
 * engine events come back as callbacks, are filtered by the pad's user id where they carry one
 * that matters, and go on to the session observer. mutex_ guards the state that callbacks and
 * callers share, and stop detaches sink and observer before it takes the room down. Outgoing
 * messages go through the room or through group control, depending on the event sync state.
 */
#include "client/bytertc/BytertcClient.h"

#include "bytertc/MessageLogText.h"
#include "bytertc/VideoEngineManager.h"
#include "client/bytertc/RoomTouchMapping.h"
#include "core/engine/Log.h"
#include "corvane/GroupControl.h"
#include "corvane/Diagnostics.h"

namespace corvane {

BytertcClient::BytertcClient(const PhoneConfig& config) : config_(config) {
  // Paired with resourceReleased in the destructor, under the same object address.
  diagnostics::resourceAcquired(diagnostics::RtcResource::ByteClient, this);
  debug("BytertcClient::createVideoSink");
}

BytertcClient::~BytertcClient() {
  debug("BytertcClient::~BytertcClient {}", config_.padCode);
  diagnostics::resourceReleased(diagnostics::RtcResource::ByteClient, this, 0);
}

std::shared_ptr<PhoneSession> BytertcClient::create(const PhoneConfig& config) {
  return std::make_shared<BytertcClient>(config);
}

// Runs the call with mutex_ held, so once setSessionObserver(nullptr) has returned, no call to the
// old observer is still running or can begin. The observer must not call back into a method that
// locks mutex_, such as setVideoSink or getRemoteDisplayInfo: the mutex is not recursive and the
// thread would block on itself.
template <class F>
void BytertcClient::toObserver(F&& call) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (observer_) call(*observer_);
}

// The object must already be owned by a shared_ptr, as create arranges, because shared_from_this
// is used below. The last three texts are not used by this back-end.
void BytertcClient::start(const std::string& appId, const std::string& roomCode, const std::string& roomToken,
                          const std::string& userId, const std::string&, const std::string&, const std::string&) {
  roomId_ = roomCode;
  userId_ = userId;
  // Cleared for a restart, so that stream states are ignored again until the new picture arrives.
  pictureShown_ = false;
  engine_ = VideoEngineManager::getInstance().getRtcEngine(appId, config_.padCode);
  diagnostics::record("byte_client_engine_link", this, uint64_t(reinterpret_cast<uintptr_t>(engine_.get())), 0);
  // The engine gets a plain pointer, which does not keep this session alive.
  engine_->setVideoEngineObserver(config_.padCode, this);
  auto room = engine_->createRoomEngine(userId_, roomId_, roomToken);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    room_ = room;
  }
  if (!room) return;
  // The aliasing constructor makes a pointer to the RoomEngineObserver base that shares ownership
  // of the whole session. It is set before the join, so that events of the join already find an
  // observer.
  room->setRoomEngineObserver(std::shared_ptr<RoomEngineObserver>(shared_from_this(), this));
  room->createAndJoinRoom();
  debug("joinroom result");
}

// Sink and observer go first, so the window hears nothing of the teardown and may be destroyed
// afterwards. The room is then left, the engine's observer cleared, the room removed from the
// engine, and the engine given back last, since the steps before still use it.
void BytertcClient::stop() {
  debug("BytertcClient::stop {}", config_.padCode);
  setVideoSink(nullptr);
  setSessionObserver(nullptr);
  std::shared_ptr<BytertcRoomEngine> room;
  {
    // Only the pointer is copied under the lock. The teardown calls run without it, so a callback
    // they set off can take mutex_ without a deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    room = room_;
  }
  // A second stop ends here, because the first one reset room_.
  if (!room) return;
  room->unsubscribe(config_.padCode);
  room->leaveRoom();
  engine_->setVideoEngineObserver(config_.padCode, nullptr);
  engine_->removeRoomEngine(roomId_);
  VideoEngineManager::getInstance().removeRtcEngine(config_.padCode);
  std::lock_guard<std::mutex> lock(mutex_);
  room_.reset();
  renderSink_ = nullptr;
}

// The engine's camera and microphone; nothing, 0 or false before the first start.
void BytertcClient::startVideoCapture(int cameraId) {
  if (engine_) engine_->startVideoCapture(cameraId);
}

void BytertcClient::stopVideoCapture() {
  if (engine_) engine_->stopVideoCapture();
}

void BytertcClient::startAudioCapture(int microphoneId) {
  if (engine_) engine_->startAudioCapture(microphoneId);
}

void BytertcClient::stopAudioCapture() {
  if (engine_) engine_->stopAudioCapture();
}

void BytertcClient::startAudioCaptureByDeviceId(const std::string& id) {
  if (engine_) engine_->startAudioCaptureByDeviceId(id);
}

int BytertcClient::getCameraCount() { return engine_ ? engine_->getCameraCount() : 0; }

bool BytertcClient::getCameraInfo(int index, std::string& name, std::string& id) {
  return engine_ && engine_->getCameraInfo(index, name, id);
}

int BytertcClient::getMicrophoneCount() { return engine_ ? engine_->getMicrophoneCount() : 0; }

bool BytertcClient::getMicrophoneInfo(int index, std::string& name, std::string& id) {
  return engine_ && engine_->getMicrophoneInfo(index, name, id);
}

// Without a room the request is dropped, not kept for a later start.
void BytertcClient::publishStream(int kind) {
  if (room_) room_->publishStream(kind);
}

void BytertcClient::unPublishStream(int kind) {
  if (room_) room_->unPublishStream(kind);
}

// Only stores the pointer. It is read when the phone publishes, so the sink has to be set before
// that; setting it later does not subscribe again. The caller keeps ownership.
void BytertcClient::setVideoSink(VideoRenderSink* sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  renderSink_ = sink;
}

void BytertcClient::setSessionObserver(SessionObserver* observer) {
  debug("BytertcClient::setSessionObserver");
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = observer;
}

// The master of an event sync mirrors its input to the whole group; group
// members and a session without a room reach the phone through group control.
void BytertcClient::sendMessage(const std::string& json, bool toGroupMember) {
  debug("BytertcClient::sendMessage {} {}", config_.padCode, messageLogText(json));
  GroupControl* group = GroupControl::instance();
  // Tested before the master check, so a text meant for one member is not mirrored to the whole
  // group.
  if (toGroupMember) {
    group->sendUserMessage(config_.padCode, json);
  } else if (group->isEventSync() && group->isEventSyncMaster(config_.padCode) && !group->isEventSyncPaused()) {
    group->sendRoomMessage(json);
  } else if (room_) {
    // A master whose event sync is paused also comes here, and its input then reaches its own
    // phone alone.
    room_->sendUserMessage(config_.padCode, json);
  } else {
    group->sendUserMessage(config_.padCode, json);
  }
}

void BytertcClient::sendUserMessage(const std::string& a, const std::string& b) {
  debug("BytertcClient::sendUserMessage {} {}", a, messageLogText(b));
  GroupControl* group = GroupControl::instance();
  // Outside an event sync the text is dropped; the session's own room is not a fallback.
  if (group->isEventSync()) group->sendInputText(a, b);
}

void BytertcClient::pauseEventSync() { GroupControl::instance()->pauseEventSync(); }
void BytertcClient::resumeEventSync() { GroupControl::instance()->resumeEventSync(); }

// Works on a copy of the geometry, so the mapping runs outside the lock and sees width, height and
// rotation from the same message.
PhoneSession::VideoPoint BytertcClient::mapTouchToVideo(const TouchPoint& point) const {
  PhoneScreenGeometry screen;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    screen = geometry_;
  }
  return mapRoomTouch(point, screen);
}

// Width, height and rotation are 0 until the phone's first "refreshUiType" message has been
// handled.
PhoneSession::RemoteDisplayInfo BytertcClient::getRemoteDisplayInfo() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {geometry_.width, geometry_.height, geometry_.rotation, geometry_.rotation == 270, true};
}

// Without a room the token is dropped; a later start brings its own.
void BytertcClient::updateToken(const std::string& token) {
  debug("BytertcClient::updateToken {}", config_.padCode);
  if (room_) room_->updateToken(token);
}

void BytertcClient::onFirstRemoteVideoFrameDecoded(bytertc::RemoteStreamKey key, const bytertc::VideoFrameInfo&) {
  debug("BytertcClient::onFirstRemoteVideoFrameDecoded {} {}", key.room_id ? key.room_id : "",
        key.user_id ? key.user_id : "");
  // Set before the observer is told, and outside mutex_, which is why the flag is atomic.
  pictureShown_ = true;
  toObserver([](SessionObserver& observer) { observer.onFirstVideoFrame(); });
}

void BytertcClient::onFirstPublicStreamVideoFrameDecoded(std::string streamId, int width, int height) {
  debug("BytertcClient::onFirstPublicStreamVideoFrameDecoded {} {} {}", streamId, width, height);
}

void BytertcClient::onUserJoined(const std::string& uid) { debug("BytertcClient::onUserJoined {}", uid); }

void BytertcClient::onUserLeave(const std::string& uid) { debug("BytertcClient::onUserLeave {}", uid); }

// Only the phone itself may set geometry, clipboard or input state.
void BytertcClient::onRoomMessage(const std::string& uid, const std::string& message) {
  if (uid != config_.padCode) return;
  // Held over the whole dispatch, because both the observer call and the write to geometry_ need
  // it. The lambda therefore writes without locking; taking mutex_ there would deadlock. With no
  // observer set, the geometry is not updated either.
  std::lock_guard<std::mutex> lock(mutex_);
  if (!observer_) return;
  dispatchPhoneRoomMessage(message, *observer_, [this](const PhoneScreenGeometry& geometry) { geometry_ = geometry; });
}

void BytertcClient::onUserMessage(const std::string& uid, const std::string& message) {
  if (uid != config_.padCode) return;
  toObserver([&](SessionObserver& observer) { dispatchPhoneUserMessage(message, observer); });
}

// Copies sink and room under the lock and subscribes after releasing it, so that callbacks raised
// by the subscription can lock mutex_. Without a sink the phone's stream is not subscribed.
void BytertcClient::onUserPublishStream(const std::string& uid) {
  if (uid != config_.padCode) return;
  VideoRenderSink* sink = nullptr;
  std::shared_ptr<BytertcRoomEngine> room;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sink = renderSink_;
    room = room_;
  }
  if (!sink || !room) return;
  debug("BytertcClient::subscribeStream {}", config_.padCode);
  room->subscribe(config_.padCode, sink);
}

void BytertcClient::onNetworkQuality(const std::string& json) {
  toObserver([&](SessionObserver& observer) { observer.onNetworkQuality(json); });
}

void BytertcClient::onVideoCaptureResult(int code, const std::string& message) {
  toObserver([&](SessionObserver& observer) { observer.onVideoCaptureResult(code, message); });
}

void BytertcClient::onAudioCaptureResult(int code, const std::string& message) {
  toObserver([&](SessionObserver& observer) { observer.onAudioCaptureResult(code, message); });
}

void BytertcClient::onRoomError(int code) {
  debug("BytertcClient::onRoomError {} {}", code, config_.padCode);
  toObserver([&](SessionObserver& observer) { observer.onRoomError(code); });
}

// The phone's stream silent, or receiving again: the window shows the
// connecting state over the last picture meanwhile. A path that stays silent
// ends as a room error.
void BytertcClient::onUserStreamState(const std::string& uid, int state) {
  // Before the first picture such states are ignored. After it, an interruption followed by
  // reception gives onDisconnected and then onConnected; states not named below do nothing.
  if (uid != config_.padCode || !pictureShown_) return;
  debug("BytertcClient::onUserStreamState {} {}", uid, state);
  if (state == bytertc::kRemoteStreamStateInterrupted)
    toObserver([](SessionObserver& observer) { observer.onDisconnected(); });
  else if (state == bytertc::kRemoteStreamStateReceiving)
    toObserver([](SessionObserver& observer) { observer.onConnected(); });
  else if (state == bytertc::kRemoteStreamStateFailed)
    // The lost connection, as the other back-ends close on it.
    toObserver([](SessionObserver& observer) { observer.onClose(); });
}

// Asks the observer for a renewed token, which comes back through updateToken while the room keeps
// running.
void BytertcClient::onTokenWillExpire() {
  debug("BytertcClient::onTokenWillExpire {}", config_.padCode);
  toObserver([](SessionObserver& observer) { observer.onTokenWillExpire(); });
}

}  // namespace corvane
