/*
 * Drives one ByteRTC room: creates and joins it, subscribes and publishes streams, sends messages
 * and passes room events to an observer. The room pointer, the token and the observer belong to
 * the video engine's thread; public calls reach them through post, which does not wait, or through
 * a blocking call where the caller needs the outcome. SDK callbacks copy what they were given and
 * post it to the same thread, where the observer is called. createAndJoinRoom has to come first,
 * since the room operations do nothing while there is no room.
 */
#include "bytertc/BytertcRoomEngine.h"

#include <fmt/format.h>

#include <utility>

#include "bytertc/BytertcVideoEngine.h"
#include "bytertc/MessageLogText.h"
#include "core/engine/Log.h"
#include "corvane/Diagnostics.h"

namespace corvane {

namespace {

// The SDK's strings may be null, and building a std::string from a null pointer is undefined, so
// null becomes empty.
std::string text(const char* value) { return value ? value : ""; }

// Kind 0 is video; every other value is treated as audio.
bytertc::MediaStreamType mediaOf(int kind) {
  return kind == 0 ? bytertc::kMediaStreamTypeVideo : bytertc::kMediaStreamTypeAudio;
}

}  // namespace

// Without an engine there is no thread either, and then posted work is dropped and
// createAndJoinRoom returns without reporting an error.
BytertcRoomEngine::BytertcRoomEngine(const std::shared_ptr<BytertcVideoEngine>& engine, std::string userId,
                                     std::string roomId, std::string token)
    : thread_(engine ? engine->thread() : nullptr),
      engine_(engine),
      userId_(std::move(userId)),
      roomId_(std::move(roomId)),
      token_(std::move(token)) {}

BytertcRoomEngine::~BytertcRoomEngine() {
  // A stopped thread runs nothing any more: then the leave runs here.
  if (!thread_ || !thread_->blockingCall([this] { leaveNow(); })) leaveNow();
}

template <class F>
void BytertcRoomEngine::post(F&& task) {
  if (!thread_) return;
  // The queued task holds only a weak reference, so it neither keeps this object alive nor runs
  // after it is gone. Inside the task the object is pinned until the task returns.
  std::weak_ptr<BytertcRoomEngine> weak = weak_from_this();
  thread_->post([weak, task = std::forward<F>(task)]() mutable {
    if (auto self = weak.lock()) task(*self);
  });
}

template <class F>
void BytertcRoomEngine::toObserver(F&& call) {
  post([call = std::forward<F>(call)](BytertcRoomEngine& self) mutable {
    // The observer is looked up when the task runs, not when the event arrived, so an event still
    // queued during a change of observer goes to the new one. An observer that has been destroyed
    // is skipped.
    if (auto observer = self.observer_.lock()) call(*observer);
  });
}

void BytertcRoomEngine::createAndJoinRoom() {
  if (!thread_) return;
  // Blocks until the join has been requested, so a subscribe or publish posted afterwards finds
  // the room. Success here means only that the request was accepted; the outcome of the join
  // arrives through onRoomStateChanged.
  thread_->blockingCall([this] {
    auto engine = engine_.lock();
    if (!engine) {
      error("BytertcRoomEngine::createAndJoinRoom failed: video engine expired, roomId={} userId={}", roomId_, userId_);
      notifyRoomError(-1);
      return;
    }
    bytertc::IRTCVideo* video = engine->frameworkEngine();
    if (!video) {
      error("BytertcRoomEngine::createAndJoinRoom failed: rtc video is null, roomId={} userId={}", roomId_, userId_);
      notifyRoomError(-1);
      return;
    }
    // A second call while a room is held is harmless: it neither joins again nor reports an error.
    if (room_) {
      debug("BytertcRoomEngine::createAndJoinRoom skipped: room already exists, roomId={} userId={}", roomId_,
            userId_);
      return;
    }
    room_ = video->createRTCRoom(roomId_.c_str());
    if (!room_) {
      error("BytertcRoomEngine::createAndJoinRoom failed: createRTCRoom returned null, roomId={} userId={}", roomId_,
            userId_);
      notifyRoomError(-1);
      return;
    }
    diagnostics::resourceAcquired(diagnostics::RtcResource::ByteRoom, room_);
    // The handler is set before joinRoom, so that events caused by the join are not missed.
    if (int ret = room_->setRTCRoomEventHandler(this); ret != 0) {
      error("BytertcRoomEngine::createAndJoinRoom set handler failed: ret={} roomId={} userId={}", ret, roomId_,
            userId_);
      notifyRoomError(ret);
      return;
    }
    bytertc::UserInfo user;
    user.uid = userId_.c_str();
    bytertc::RTCRoomConfig config;
    if (int ret = room_->joinRoom(token_.c_str(), user, config); ret != 0) {
      error("BytertcRoomEngine::createAndJoinRoom joinRoom failed: ret={} roomId={} userId={}", ret, roomId_, userId_);
      notifyRoomError(ret);
    }
  });
}

void BytertcRoomEngine::leaveNow() {
  // Clearing room_ first makes the method safe to repeat: the destructor after leaveRoom finds
  // null and returns.
  bytertc::IRTCRoom* room = std::exchange(room_, nullptr);
  if (!room) return;
  debug("BytertcRoomEngine::leaveRoom");
  // The handler is removed before leaving, since this object may be in its destructor and must not
  // be called back. destroy comes last because the two calls before it still need the room.
  room->setRTCRoomEventHandler(nullptr);
  room->leaveRoom();
  room->destroy();
  diagnostics::resourceReleased(diagnostics::RtcResource::ByteRoom, room, 0);
}

void BytertcRoomEngine::leaveRoom() {
  // Waits for the leave, so the room is released by the time this returns, provided the thread
  // still runs tasks.
  if (thread_) thread_->blockingCall([this] { leaveNow(); });
}

void BytertcRoomEngine::subscribe(const std::string& uid, VideoRenderSink* sink) {
  // The sink is a raw pointer used later on the thread, so the caller must keep it valid until
  // unsubscribe has taken effect there.
  post([uid, sink](BytertcRoomEngine& self) {
    // The sink goes in before the subscription, so the first frames already have somewhere to go.
    // Without a room only the sink is set; the subscription is not remembered for later.
    if (auto engine = self.engine_.lock()) engine->setRemoteVideoSink(uid, self.roomId_, sink);
    if (self.room_) self.room_->subscribeStream(uid.c_str(), bytertc::kMediaStreamTypeBoth);
  });
}

void BytertcRoomEngine::unsubscribe(const std::string& uid) {
  post([uid](BytertcRoomEngine& self) {
    // Passing null detaches the sink first, so frames that still arrive before the unsubscribe
    // takes effect are not sent to it.
    if (auto engine = self.engine_.lock()) engine->setRemoteVideoSink(uid, self.roomId_, nullptr);
    if (self.room_) self.room_->unsubscribeStream(uid.c_str(), bytertc::kMediaStreamTypeBoth);
  });
}

void BytertcRoomEngine::publishStream(int kind) {
  post([kind](BytertcRoomEngine& self) {
    if (self.room_) self.room_->publishStream(mediaOf(kind));
  });
}

void BytertcRoomEngine::unPublishStream(int kind) {
  post([kind](BytertcRoomEngine& self) {
    if (self.room_) self.room_->unpublishStream(mediaOf(kind));
  });
}

void BytertcRoomEngine::sendRoomMessage(const std::string& message) {
  // Without a room the message is dropped, not queued. The id logged here is the one to match
  // against onRoomMessageSendResult.
  post([message](BytertcRoomEngine& self) {
    if (!self.room_) return;
    const int64_t id = self.room_->sendRoomMessage(message.c_str());
    debug("BytertcRoomEngine::sendRoomMessage roomId={} msgId={} message={}", self.roomId_, id,
          messageLogText(message));
  });
}

void BytertcRoomEngine::sendUserMessage(const std::string& uid, const std::string& message) {
  post([uid, message](BytertcRoomEngine& self) {
    if (!self.room_) return;
    debug("BytertcRoomEngine::sendUserMessage {} {}", uid, messageLogText(message));
    self.room_->sendUserMessage(uid.c_str(), message.c_str(), bytertc::kMessageConfigReliableOrdered);
  });
}

void BytertcRoomEngine::updateToken(const std::string& token) {
  post([token](BytertcRoomEngine& self) {
    debug("BytertcRoomEngine::updateToken");
    if (!self.room_) return;
    // Stored before the room answers, so token() returns the new value even when updateToken
    // reports an error, which is only logged.
    self.token_ = token;
    debug("BytertcRoomEngine::updateToken result {}", self.room_->updateToken(token.c_str()));
  });
}

std::string BytertcRoomEngine::token() {
  if (!thread_) return token_;
  // Reads on the thread that writes token_. If the call cannot run because the thread has stopped,
  // the result is an empty string.
  return thread_->blockingCall([this] { return token_; }).value_or(std::string());
}

void BytertcRoomEngine::setRoomEngineObserver(const std::shared_ptr<RoomEngineObserver>& observer) {
  // On the thread itself the change applies at once, before the next statement. From elsewhere it
  // is posted and takes effect a little later; the task carries a weak reference, so it does not
  // prolong the observer's life.
  if (thread_ && thread_->isCurrent()) {
    observer_ = observer;
    return;
  }
  std::weak_ptr<RoomEngineObserver> weak = observer;
  post([weak](BytertcRoomEngine& self) { self.observer_ = weak; });
}

void BytertcRoomEngine::notifyRoomError(int code) {
  // The atomic exchange lets only the first error through, whichever thread it comes from. A
  // failure that arrives both as a room state and as onRoomError therefore reaches the observer
  // once.
  if (errorReported_.exchange(true)) return;
  post([code](BytertcRoomEngine& self) {
    error("BytertcRoomEngine room error {}", code);
    if (auto observer = self.observer_.lock()) observer->onRoomError(code);
  });
}

void BytertcRoomEngine::onCreateRoomStateChanged(const std::string& roomId, int errorCode) {
  debug("BytertcRoomEngine::onCreateRoomStateChanged {} {}", roomId, errorCode);
}

// Uses only the first remote entry and turns the lost fraction into percent: rtt 40 and fraction
// 0.05 give {"rtt":40,"lossRate":5.000000}. With no remote entry the loss is -1, which cannot be
// mistaken for a real rate of 0. Doubled braces in the format string print as single ones.
std::string BytertcRoomEngine::networkQualityJson(const bytertc::NetworkQualityStats* remote, int remoteCount) {
  if (!remote || remoteCount < 1) return R"({"rtt":0,"lossRate":-1.000000})";
  return fmt::format(R"({{"rtt":{},"lossRate":{:.6f}}})", remote[0].rtt, remote[0].fraction_lost * 100.0);
}

void BytertcRoomEngine::onRoomStateChanged(const char* roomId, const char* uid, int state, const char* extraInfo) {
  info("BytertcRoomEngine::onRoomStateChanged roomId={} uid={} state={} extra={}", text(roomId), text(uid), state,
       text(extraInfo));
  // State 0 is the good case and is only logged; any other state is passed on as the error code.
  if (state != 0) notifyRoomError(state);
}

void BytertcRoomEngine::onStreamStateChanged(const char*, const char* uid, int state, const char*) {
  // Copied before posting, because the SDK's pointer need not be valid once this callback has
  // returned. The other callbacks that post do the same.
  const std::string id = text(uid);
  debug("BytertcRoomEngine::onStreamStateChanged {} {}", id, state);
  toObserver([id, state](RoomEngineObserver& observer) { observer.onUserStreamState(id, state); });
}

void BytertcRoomEngine::onLeaveRoom(const bytertc::RtcRoomStats&) { debug("BytertcRoomEngine::onLeaveRoom"); }

void BytertcRoomEngine::onRoomError(int code) { notifyRoomError(code); }

void BytertcRoomEngine::onTokenWillExpire() {
  debug("BytertcRoomEngine::onTokenWillExpire");
  toObserver([](RoomEngineObserver& observer) { observer.onTokenWillExpire(); });
}

void BytertcRoomEngine::onUserJoined(const bytertc::UserInfo& user, int elapsed) {
  const std::string uid = text(user.uid);
  debug("BytertcRoomEngine::onUserJoined {} {}", uid, elapsed);
  toObserver([uid](RoomEngineObserver& observer) { observer.onUserJoined(uid); });
}

void BytertcRoomEngine::onUserLeave(const char* uid, bytertc::UserOfflineReason reason) {
  const std::string id = text(uid);
  debug("BytertcRoomEngine::onUserLeave {} {}", id, int(reason));
  toObserver([id](RoomEngineObserver& observer) { observer.onUserLeave(id); });
}

// The media type is dropped, so the observer learns who published but not whether it was audio or
// video.
void BytertcRoomEngine::onUserPublishStream(const char* uid, bytertc::MediaStreamType) {
  const std::string id = text(uid);
  debug("BytertcRoomEngine::onUserPublishStream {}", id);
  toObserver([id](RoomEngineObserver& observer) { observer.onUserPublishStream(id); });
}

void BytertcRoomEngine::onUserUnpublishStream(const char* uid, bytertc::MediaStreamType,
                                              bytertc::StreamRemoveReason) {
  // Only logged: the observer is not told that a stream was withdrawn.
  debug("BytertcRoomEngine::onUserUnpublishStream {}", text(uid));
}

void BytertcRoomEngine::onStreamSubscribed(bytertc::SubscribeState, const char* uid,
                                           const bytertc::SubscribeConfig&) {
  debug("BytertcRoomEngine::onStreamSubscribed {}", text(uid));
}

void BytertcRoomEngine::onRoomMessageReceived(const char* uid, const char* message) {
  const std::string id = text(uid), body = text(message);
  debug("BytertcRoomEngine::onRoomMessageReceived {} {}", id, messageLogText(body));
  toObserver([id, body](RoomEngineObserver& observer) { observer.onRoomMessage(id, body); });
}

void BytertcRoomEngine::onUserMessageReceived(const char* uid, const char* message) {
  const std::string id = text(uid), body = text(message);
  debug("BytertcRoomEngine::onUserMessageReceived {} {}", id, messageLogText(body));
  toObserver([id, body](RoomEngineObserver& observer) { observer.onUserMessage(id, body); });
}

void BytertcRoomEngine::onUserMessageSendResult(int64_t msgId, int error) {
  info("BytertcRoomEngine::onUserMessageSendResult roomId={} msgId={} error={}", roomId_, msgId, error);
}

void BytertcRoomEngine::onRoomMessageSendResult(int64_t msgId, int error) {
  info("BytertcRoomEngine::onRoomMessageSendResult roomId={} msgId={} error={}", roomId_, msgId, error);
}

void BytertcRoomEngine::onNetworkQuality(const bytertc::NetworkQualityStats&, const bytertc::NetworkQualityStats* remote,
                                         int remoteCount) {
  // Formatted inside the callback, while the remote array is still valid; only the finished string
  // crosses to the thread. The local statistics are ignored.
  const std::string json = networkQualityJson(remote, remoteCount);
  toObserver([json](RoomEngineObserver& observer) { observer.onNetworkQuality(json); });
}

}  // namespace corvane
