/*
 * Implements a room on top of a JSON connection to the room endpoint and the media streams
 * negotiated over it. The owner's calls turn into frames for the endpoint, and frames coming back
 * on the connection's thread either go to the media or become handler calls posted to the event
 * thread. Joining builds the media, the connection and the quality ticker; leaving stops them in
 * the order ticker, streams, connection. The handler pointer lives in a shared block that queued
 * events hold, so an event still waiting when the room is deleted does not touch the room.
 */
#include "RtcRoom.h"

#include <json/json.h>

#include "JsonText.h"

#include <memory>
#include <utility>

namespace bytertc {

namespace {

MediaStreamType mediaOf(const Json::Value& value) {
  // 1 is audio and 2 is video; a missing member, another number or a non-integer such as "2" in
  // quotes counts as both.
  const int media = value.isInt() ? value.asInt() : 0;
  return media == 1 ? kMediaStreamTypeAudio : media == 2 ? kMediaStreamTypeVideo : kMediaStreamTypeBoth;
}

std::string textOf(const Json::Value& frame, const char* name) {
  return frame[name].isString() ? frame[name].asString() : std::string();
}

}  // namespace

RtcRoom::RtcRoom(std::string roomId, std::shared_ptr<rtc::TaskThread> events, std::shared_ptr<EngineMedia> media)
    : roomId_(std::move(roomId)), events_(std::move(events)), engineMedia_(std::move(media)) {}

template <class F>
void RtcRoom::raise(F&& f) {
  // The handler is read when the event runs, not when it is posted: an event queued before the
  // handler is cleared is dropped, and one queued before a handler is set can still reach it.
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
  // An empty token is accepted; a null one, or a null or empty user id, is not.
  if (!token || !user.uid || !*user.uid) return -1;
  if (joined_) return -2;
  userId_ = user.uid;
  // Stays set even when no endpoint is found below, so another join returns -2 until leaveRoom()
  // is called.
  joined_ = true;
  const std::string endpoint = roomEndpoint();
  if (!endpoint.empty()) {
    // A silent media path interrupts the user's stream until it carries media
    // again; a dead one fails it: the connection is lost, the room itself is fine.
    media_ = std::make_shared<RoomMedia>(roomId_, engineMedia_,
                                         [this](const std::string& uid, RemoteStream::Path path) {
      const int state = path == RemoteStream::Path::kDead     ? kRemoteStreamStateFailed
                        : path == RemoteStream::Path::kSilent ? kRemoteStreamStateInterrupted
                                                              : kRemoteStreamStateReceiving;
      raise([room = roomId_, uid, state](IRTCRoomEventHandler& handler) {
        handler.onStreamStateChanged(room.c_str(), uid.c_str(), state, "{}");
      });
    });
    // The text callback holds the media itself, so the connection's thread never reads the media_
    // member, which the owner's thread resets. The captured this stays valid because destroy()
    // closes the connection before deleting the room.
    connection_ = RoomConnection::open(
        endpoint, [this, media = media_](const std::string& text) { received(text, *media); },
        [this](const std::string&) {
          raise([](IRTCRoomEventHandler& handler) { handler.onRoomError(kRoomErrorConnectionLost); });
        });
  }
  // Attached before the join is sent, since a subscribe or publish without a connection fails.
  if (media_) media_->attach(connection_);
  if (media_ && connection_) {
    // Captures the shared block instead of the room, and so looks the handler up afresh for each
    // sample. The local figures are left at their defaults.
    quality_ = QualityTicker::start(events_, media_, [shared = shared_](const NetworkQualityStats& remote) {
      NetworkQualityStats local;
      if (IRTCRoomEventHandler* handler = shared->handler.load()) handler->onNetworkQuality(local, &remote, 1);
    });
  }
  // Reached both when no endpoint is configured and when its URL cannot be parsed. The call still
  // returns 0; the refusal arrives as a room state event.
  if (!connection_) {
    media_.reset();
    raise([roomId = roomId_, uid = userId_](IRTCRoomEventHandler& handler) {
      handler.onRoomStateChanged(roomId.c_str(), uid.c_str(), kRoomStateNoEndpoint, "{\"reason\":\"no room endpoint\"}");
    });
    return 0;
  }
  Json::Value join;
  join["type"] = "join";
  join["room"] = roomId_;
  join["uid"] = userId_;
  join["token"] = token;
  // Can be sent at once, as the connection queues texts until its handshake is done.
  connection_->send(compactJson(join));
  return 0;
}

// The endpoint's frames become room events; texts are copied for the event thread.
void RtcRoom::received(const std::string& text, RoomMedia& media) {
  Json::Value frame;
  // Looking up members needs an object, so other JSON values are dropped along with unreadable
  // text. Unknown types fall through all the branches and are ignored.
  if (!parseJson(text, frame) || !frame.isObject()) return;
  const std::string type = textOf(frame, "type");
  const std::string uid = textOf(frame, "uid");
  if (type == "roomState") {
    const int state = frame["state"].isInt() ? frame["state"].asInt() : -1;
    raise([room = roomId_, uid, state](IRTCRoomEventHandler& handler) {
      handler.onRoomStateChanged(room.c_str(), uid.c_str(), state, "{}");
    });
  } else if (type == "userJoined") {
    // The uid pointer refers to the copy held by the event, so it is valid only during the
    // handler's call.
    raise([uid](IRTCRoomEventHandler& handler) {
      UserInfo user;
      user.uid = uid.c_str();
      handler.onUserJoined(user, 0);
    });
  } else if (type == "userLeft") {
    // A user who leaves takes its streams along: a later publish of the same user is a new stream.
    media.unsubscribe(uid);
    // The unsubscribe above blocks until the stream is closed, so this event is raised after the
    // user's last frame.
    raise([uid](IRTCRoomEventHandler& handler) { handler.onUserLeave(uid.c_str(), kUserOfflineReasonQuit); });
  } else if (type == "userPublished") {
    // Hides the RoomMedia parameter of the same name within this branch.
    const MediaStreamType media = mediaOf(frame["media"]);
    raise([uid, media](IRTCRoomEventHandler& handler) { handler.onUserPublishStream(uid.c_str(), media); });
  } else if (type == "roomMessage" || type == "userMessage") {
    const std::string message = textOf(frame, "message");
    const bool room = type == "roomMessage";
    raise([uid, message, room](IRTCRoomEventHandler& handler) {
      if (room)
        handler.onRoomMessageReceived(uid.c_str(), message.c_str());
      else
        handler.onUserMessageReceived(uid.c_str(), message.c_str());
    });
  } else if (type == "sendResult") {
    const int64_t id = frame["id"].isInt64() ? frame["id"].asInt64() : 0;
    const int error = frame["error"].isInt() ? frame["error"].asInt() : 0;
    // Any scope other than "room", a missing one included, is reported as the result of a user
    // message.
    const bool room = textOf(frame, "scope") == "room";
    raise([id, error, room](IRTCRoomEventHandler& handler) {
      if (room)
        handler.onRoomMessageSendResult(id, error);
      else
        handler.onUserMessageSendResult(id, error);
    });
  } else if (type == "tokenWillExpire") {
    raise([](IRTCRoomEventHandler& handler) { handler.onTokenWillExpire(); });
  } else if (type == "sdp" || type == "candidate" || type == "publishAnswer" || type == "publishCandidate") {
    media.received(type, frame);
  } else if (type == "networkQuality") {
    NetworkQualityStats remote;
    // A round trip must be integral, so 12.5 is read as 0, while the loss may be any number.
    remote.rtt = frame["rtt"].isInt() ? frame["rtt"].asInt() : 0;
    remote.fraction_lost = frame["lost"].isNumeric() ? frame["lost"].asDouble() : 0;
    raise([remote](IRTCRoomEventHandler& handler) {
      NetworkQualityStats local;
      handler.onNetworkQuality(local, &remote, 1);
    });
  }
}

void RtcRoom::sendFrame(const std::string& type, const std::string& member, const std::string& value) {
  if (!connection_) return;
  Json::Value frame;
  frame["type"] = type;
  // An empty member name sends the type alone: sendFrame("leave", "", "") gives {"type":"leave"}.
  if (!member.empty()) frame[member] = value;
  connection_->send(compactJson(frame));
}

int RtcRoom::leaveRoom() {
  // Leaving when not joined succeeds without an event. After a join that found no endpoint the
  // cleanup is skipped where there is nothing to clean, but onLeaveRoom is still raised.
  if (!joined_) return 0;
  joined_ = false;
  // Stopped first, because the ticker samples the streams that are closed next.
  if (quality_) quality_->stop();
  quality_.reset();
  // The streams end before the connection that negotiated them.
  if (media_) media_->closeAll();
  media_.reset();
  if (connection_) {
    // Has to come before the reset, since sendFrame() quietly does nothing without a connection.
    sendFrame("leave", "", "");
    connection_->close();
    connection_.reset();
  }
  raise([](IRTCRoomEventHandler& handler) { handler.onLeaveRoom(RtcRoomStats{}); });
  return 0;
}

int RtcRoom::updateToken(const char* token) {
  if (!token || !connection_) return -1;
  sendFrame("updateToken", "token", token);
  return 0;
}

// The returned id also goes out in the frame. Room and user messages share one counter, so a room
// message with id 1 is followed by a user message with id 2. A refused call returns -1 and uses no
// id, and leaving the room does not restart the count.
int64_t RtcRoom::sendRoomMessage(const char* message) {
  if (!message || !connection_) return -1;
  Json::Value frame;
  frame["type"] = "roomMessage";
  frame["id"] = Json::Int64(nextMessageId_);
  frame["message"] = message;
  connection_->send(compactJson(frame));
  return nextMessageId_++;
}

int64_t RtcRoom::sendUserMessage(const char* uid, const char* message, MessageConfig) {
  if (!uid || !message || !connection_) return -1;
  Json::Value frame;
  frame["type"] = "userMessage";
  frame["id"] = Json::Int64(nextMessageId_);
  frame["to"] = uid;
  frame["message"] = message;
  connection_->send(compactJson(frame));
  return nextMessageId_++;
}

namespace {

int mediaFrame(const std::shared_ptr<RoomConnection>& connection, const char* type, const char* uid,
               MediaStreamType media) {
  if (!connection) return -1;
  Json::Value frame;
  frame["type"] = type;
  frame["media"] = int(media);
  // Publications pass null here and carry no uid member.
  if (uid) frame["uid"] = uid;
  connection->send(compactJson(frame));
  return 0;
}

}  // namespace

// A publication carries the engine's capture of that kind while it runs.
int RtcRoom::publishStream(MediaStreamType type) {
  if (!connection_) return -1;
  // The media is switched on before the endpoint is told; if that fails, -3 is returned and no
  // publish frame is sent.
  if (media_ && (type & kMediaStreamTypeVideo) && !media_->publish(true, true)) return -3;
  if (media_ && (type & kMediaStreamTypeAudio) && !media_->publish(false, true)) return -3;
  return mediaFrame(connection_, "publish", nullptr, type);
}

int RtcRoom::unpublishStream(MediaStreamType type) {
  if (!connection_) return -1;
  // The result can be ignored, as switching off always returns true. The sending stream itself
  // stays open until the room is left, so publishing again reuses it.
  if (media_ && (type & kMediaStreamTypeVideo)) media_->publish(true, false);
  if (media_ && (type & kMediaStreamTypeAudio)) media_->publish(false, false);
  return mediaFrame(connection_, "unpublish", nullptr, type);
}
// The stream exists before the endpoint hears of the subscription, so the
// user's offer finds it.
int RtcRoom::subscribeStream(const char* uid, MediaStreamType type) {
  if (!uid || !connection_) return -1;
  // Only a subscription that includes video creates a stream, and only that can fail; an
  // audio-only one counts as made.
  const bool made = !media_ || !(type & kMediaStreamTypeVideo) || media_->subscribe(uid);
  SubscribeConfig config;
  config.sub_video = made && (type & kMediaStreamTypeVideo);
  config.sub_audio = made && (type & kMediaStreamTypeAudio);
  // Raised for success and failure alike. On failure both flags in the config are false, and the
  // endpoint never hears of the subscription.
  raise([user = std::string(uid), made, config](IRTCRoomEventHandler& handler) {
    handler.onStreamSubscribed(made ? kSubscribeStateSuccess : kSubscribeStateFailed, user.c_str(), config);
  });
  if (!made) return -3;
  return mediaFrame(connection_, "subscribe", uid, type);
}

int RtcRoom::unsubscribeStream(const char* uid, MediaStreamType type) {
  if (!uid || !connection_) return -1;
  // The stream is closed before the endpoint is told. Dropping audio alone leaves it running.
  if (media_ && (type & kMediaStreamTypeVideo)) media_->unsubscribe(uid);
  return mediaFrame(connection_, "unsubscribe", uid, type);
}

// The only way to delete a room, its destructor being private. The handler is cleared first, so
// events still queued find none and neither a leave frame nor onLeaveRoom follows. The ticker, the
// streams and the connection must end before the delete, because stream and connection callbacks
// capture this.
void RtcRoom::destroy() {
  shared_->handler.store(nullptr);
  if (quality_) quality_->stop();
  if (media_) media_->closeAll();
  if (connection_) connection_->close();
  delete this;
}

}  // namespace bytertc
