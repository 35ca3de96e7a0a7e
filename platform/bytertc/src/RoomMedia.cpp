/*
 * Keeps the WebRTC streams of a room: one receiving stream per subscribed user id and at most one
 * sending stream shared by audio and video. Negotiation frames from the endpoint are routed to the
 * stream they concern, and the streams send theirs through the attached connection, so attach()
 * has to come before the first subscribe or publish. The mutex guards only the map and the
 * pointers; streams are created, called and closed outside it, so a blocking call does not hold up
 * the connection's thread looking up another stream.
 */
#include "RoomMedia.h"

#include <json/json.h>


#include <utility>
#include <vector>

namespace bytertc {

RoomMedia::RoomMedia(std::string roomId, std::shared_ptr<EngineMedia> engine, PathChanged pathChanged)
    : roomId_(std::move(roomId)), engine_(std::move(engine)), pathChanged_(std::move(pathChanged)) {}

void RoomMedia::attach(std::shared_ptr<RoomConnection> connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  connection_ = std::move(connection);
}

RoomMedia::~RoomMedia() { closeAll(); }

bool RoomMedia::subscribe(const std::string& userId) {
  // A repeated subscription keeps the existing stream and its negotiation.
  if (find(userId)) return true;
  std::shared_ptr<RoomConnection> connection;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connection = connection_;
  }
  rtc::PeerConnectionFactory* factory = engine_->factory();
  if (!factory || !connection) return false;
  auto firstFrame = [engine = engine_, roomId = roomId_, userId](int width, int height) {
    engine->firstRemoteFrame(roomId, userId, width, height);
  };
  RemoteStream::PathChanged pathChanged;
  // Left empty when the owner gave no callback: a wrapper around an empty function would look
  // callable and throw when called.
  if (pathChanged_)
    pathChanged = [changed = pathChanged_, userId](RemoteStream::Path path) { changed(userId, path); };
  auto stream = RemoteStream::create(*factory, engine_->slot(roomId_, userId, 0), signalSender(connection, userId),
                                     std::move(firstFrame), std::move(pathChanged));
  if (!stream) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  streams_[userId] = std::move(stream);
  return true;
}

void RoomMedia::unsubscribe(const std::string& userId) {
  std::shared_ptr<RemoteStream> stream;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = streams_.find(userId);
    if (found == streams_.end()) return;
    // Taken out of the map first, so frames arriving during the blocking close no longer find the
    // stream. An unknown user is a no-op.
    stream = std::move(found->second);
    streams_.erase(found);
  }
  stream->close();
}

void RoomMedia::sampleQuality(RemoteStream::Quality done) {
  std::shared_ptr<RemoteStream> stream;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The map is ordered by user id, so with "b" subscribed before "a" the sample comes from "a".
    // With no stream, done is dropped uncalled.
    if (!streams_.empty()) stream = streams_.begin()->second;
  }
  if (stream) stream->sampleQuality(std::move(done));
}

std::shared_ptr<RemoteStream> RoomMedia::find(const std::string& userId) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = streams_.find(userId);
  return found == streams_.end() ? nullptr : found->second;
}

bool RoomMedia::publish(bool video, bool on) {
  std::shared_ptr<LocalStream> stream;
  std::shared_ptr<RoomConnection> connection;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stream = published_;
    connection = connection_;
  }
  // Only switching on creates the stream. After publish(true, true), publish(false, true) reuses
  // it for audio; switching off with no stream succeeds without doing anything.
  if (!stream && on) {
    rtc::PeerConnectionFactory* factory = engine_->factory();
    if (!factory || !connection) return false;
    stream = LocalStream::create(*factory, engine_, signalSender(connection, {}));
    if (!stream) return false;
    engine_->addPublisher(stream);
    std::lock_guard<std::mutex> lock(mutex_);
    published_ = stream;
  }
  if (stream) stream->setPublished(video, on);
  return true;
}

void RoomMedia::received(const std::string& type, const Json::Value& frame) {
  // These two concern the sending stream and are matched without a uid. The frame must be a JSON
  // object, which the caller has checked.
  if (type == "publishAnswer" || type == "publishCandidate") {
    std::shared_ptr<LocalStream> stream;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stream = published_;
    }
    if (!stream) return;
    if (type == "publishAnswer" && frame["sdp"].isString())
      stream->remoteAnswer(frame["sdp"].asString());
    else if (type == "publishCandidate" && frame["candidate"].isString())
      stream->remoteCandidate(frame["mlineIndex"].isInt() ? frame["mlineIndex"].asInt() : 0,
                              frame["candidate"].asString());
    return;
  }
  const std::string uid = frame["uid"].isString() ? frame["uid"].asString() : std::string();
  auto stream = find(uid);
  // A frame for a user who is not subscribed, or no longer is, is dropped.
  if (!stream) return;
  if (type == "sdp") {
    if (frame["sdpType"] == "offer" && frame["sdp"].isString()) stream->remoteOffer(frame["sdp"].asString());
  } else if (type == "candidate" && frame["candidate"].isString()) {
    stream->remoteCandidate(frame["mlineIndex"].isInt() ? frame["mlineIndex"].asInt() : 0,
                            frame["candidate"].asString());
  }
}

void RoomMedia::closeAll() {
  std::map<std::string, std::shared_ptr<RemoteStream>> streams;
  std::shared_ptr<LocalStream> published;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapping leaves the members empty, so a second call, such as the destructor's after an
    // explicit one, finds nothing to close.
    streams.swap(streams_);
    published.swap(published_);
  }
  for (auto& entry : streams) entry.second->close();
  if (published) published->close();
}

}  // namespace bytertc
