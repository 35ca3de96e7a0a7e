/*
 * Plays one public stream over a socket of its own. play() opens the socket, creates the receiving
 * stream and then asks for the stream by id; received() reports the play result and passes the
 * publisher's offer and candidates to the receiving stream, whose replies go back over the same
 * socket. The mutex guards both connections and the closed flag, and calls into either are made
 * after releasing it.
 */
#include "PublicStream.h"

#include <json/json.h>

#include <cstdlib>
#include <utility>

#include "JsonText.h"
#include "Signalling.h"

namespace bytertc {

std::string publicStreamEndpoint() {
  if (const char* url = std::getenv("ORVO_BYTERTC_PUBLIC_URL")) return url;
  std::string room = roomEndpoint();
  const std::string tail = "/room";
  // A room endpoint of "x/room" gives "x/public". The ending must match and something must precede
  // it, so "/room" alone gives an empty result.
  if (room.size() <= tail.size() || room.compare(room.size() - tail.size(), tail.size(), tail) != 0) return {};
  return room.substr(0, room.size() - tail.size()) + "/public";
}

PublicStream::PublicStream(std::string streamId, Result result)
    : streamId_(std::move(streamId)), result_(std::move(result)) {}

PublicStream::~PublicStream() { close(); }

std::shared_ptr<PublicStream> PublicStream::play(const std::string& streamId, rtc::PeerConnectionFactory& factory,
                                                 std::shared_ptr<RemoteVideoSlot> slot, Result result,
                                                 FirstFrame firstFrame) {
  const std::string endpoint = publicStreamEndpoint();
  if (endpoint.empty()) return nullptr;
  std::shared_ptr<PublicStream> stream(new PublicStream(streamId, std::move(result)));
  // The socket's callbacks use the raw pointer: close() joins the socket's
  // thread before the object goes.
  PublicStream* self = stream.get();
  auto connection = RoomConnection::open(
      endpoint, [self](const std::string& text) { self->received(text); },
      [self](const std::string&) {
        if (self->result_) self->result_(PublicStreamErrorCode::PullNoPushStream);
      });
  if (!connection) return nullptr;
  auto remote = RemoteStream::create(factory, std::move(slot), signalSender(connection, {}), std::move(firstFrame));
  if (!remote) {
    // The socket is not yet stored in the stream, so the destructor would not close it, and its
    // callbacks would outlive the object they point to.
    connection->close();
    return nullptr;
  }
  {
    // Socket callbacks may already be running, hence the lock. Both members are set before "play"
    // is sent, so the offer it brings finds a stream to answer it.
    std::lock_guard<std::mutex> lock(stream->mutex_);
    stream->connection_ = connection;
    stream->stream_ = std::move(remote);
  }
  Json::Value frame;
  frame["type"] = "play";
  frame["stream"] = streamId;
  connection->send(compactJson(frame));
  return stream;
}

void PublicStream::received(const std::string& text) {
  Json::Value frame;
  // The object check has to come before the lookup, because JsonCpp does not accept a string key
  // on an array or a number.
  if (!parseJson(text, frame) || !frame.isObject() || !frame["type"].isString()) return;
  const std::string type = frame["type"].asString();
  if (type == "playResult") {
    // A result without an integer code is reported as PullNoPushStream.
    const int code = frame["code"].isInt() ? frame["code"].asInt() : int(PublicStreamErrorCode::PullNoPushStream);
    if (result_) result_(PublicStreamErrorCode(code));
    return;
  }
  std::shared_ptr<RemoteStream> stream;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
    // The copy keeps the stream alive if close() runs on another thread in the meantime.
    stream = stream_;
  }
  if (!stream) return;
  if (type == "sdp" && frame["sdpType"] == "offer" && frame["sdp"].isString())
    stream->remoteOffer(frame["sdp"].asString());
  else if (type == "candidate" && frame["candidate"].isString())
    stream->remoteCandidate(frame["mlineIndex"].isInt() ? frame["mlineIndex"].asInt() : 0,
                            frame["candidate"].asString());
}

void PublicStream::close() {
  std::shared_ptr<RoomConnection> connection;
  std::shared_ptr<RemoteStream> stream;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
    closed_ = true;
    // Taken out under the lock but closed after it: closing the socket joins its thread, which may
    // itself be waiting for this mutex in received().
    connection.swap(connection_);
    stream.swap(stream_);
  }
  // The frames stop before the socket that negotiated them.
  if (stream) stream->close();
  if (connection) connection->close();
}

}  // namespace bytertc
