#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "EngineMedia.h"
#include "LocalStream.h"
#include "RemoteStream.h"
#include "RoomConnection.h"

namespace Json {
class Value;
}

namespace bytertc {

// The media of one joined room: a remote stream per subscribed user, its
// negotiation carried by the room's connection. Subscriptions change on the
// room owner's thread; negotiation frames arrive on the connection's thread.
class RoomMedia {
 public:
  // What a subscribed user's media path does (on a signalling thread).
  using PathChanged = std::function<void(const std::string& userId, RemoteStream::Path)>;
  RoomMedia(std::string roomId, std::shared_ptr<EngineMedia> engine, PathChanged pathChanged = {});
  ~RoomMedia();

  // Where negotiation frames go; set once the room's connection is open.
  void attach(std::shared_ptr<RoomConnection> connection);

  // False when the WebRTC layer could not make a connection. Blocks.
  bool subscribe(const std::string& userId);
  // Blocks until the user's frames have stopped.
  void unsubscribe(const std::string& userId);
  // Video (or audio) published or not; the first publication opens the
  // sending connection. False when it could not be made. Blocks.
  bool publish(bool video, bool on);
  // An "sdp", "candidate", "publishAnswer" or "publishCandidate" frame of the endpoint.
  void received(const std::string& type, const Json::Value& frame);
  void closeAll();
  // A quality sample of the first subscribed stream (none when none is).
  void sampleQuality(RemoteStream::Quality done);

 private:
  std::shared_ptr<RemoteStream> find(const std::string& userId);

  const std::string roomId_;
  const std::shared_ptr<EngineMedia> engine_;
  const PathChanged pathChanged_;
  std::mutex mutex_;
  std::shared_ptr<RoomConnection> connection_;
  std::map<std::string, std::shared_ptr<RemoteStream>> streams_;
  std::shared_ptr<LocalStream> published_;
};

}  // namespace bytertc
