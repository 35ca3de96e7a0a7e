#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "RemoteVideoSlot.h"
#include "bytertc/RTCVideo.h"
#include "rtc/PeerConnectionFactory.h"
#include "rtc/TaskThread.h"

namespace bytertc {

// What an engine's rooms share for media: the WebRTC factory (made when the
// first stream is subscribed), the slots of remote video and the engine's
// first-frame events. Rooms hold it, so it may outlive the engine object.
class EngineMedia : public std::enable_shared_from_this<EngineMedia> {
 public:
  EngineMedia(IRTCVideoEventHandler* handler, std::shared_ptr<rtc::TaskThread> events);

  // Null when the WebRTC layer could not start.
  rtc::PeerConnectionFactory* factory();
  // The slot of a user's stream in a room, made on first use.
  std::shared_ptr<RemoteVideoSlot> slot(const std::string& roomId, const std::string& userId, int streamIndex);
  IVideoSink* sinkOf(const std::string& roomId, const std::string& userId, int streamIndex) const;
  // Raises onFirstRemoteVideoFrameDecoded on the event thread.
  void firstRemoteFrame(const std::string& roomId, const std::string& userId, int width, int height);
  // The engine ends: no event reaches its handler from now on.
  void shutdown();

 private:
  using Key = std::tuple<std::string, std::string, int>;

  std::atomic<IRTCVideoEventHandler*> handler_;
  const std::shared_ptr<rtc::TaskThread> events_;
  mutable std::mutex mutex_;
  std::map<Key, std::shared_ptr<RemoteVideoSlot>> slots_;
  std::once_flag factoryOnce_;
  std::unique_ptr<rtc::PeerConnectionFactory> factory_;
};

}  // namespace bytertc
