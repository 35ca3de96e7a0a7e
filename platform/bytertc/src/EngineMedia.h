#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "CaptureDevices.h"
#include "RemoteVideoSlot.h"
#include "bytertc/RTCVideo.h"
#include "rtc/PeerConnectionFactory.h"
#include "rtc/TaskThread.h"

namespace bytertc {

class LocalStream;

// What an engine's rooms share for media: the WebRTC factory (made when the
// first stream is subscribed or published), the slots of remote video, the
// engine's first-frame events, its capture devices and whether they capture.
// Rooms hold it, so it may outlive the engine object.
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
  // Raises onFirstPublicStreamVideoFrameDecoded on the event thread.
  void firstPublicFrame(const std::string& streamId, int width, int height);
  // The engine's handler, null once it ended; read on the event thread.
  IRTCVideoEventHandler* handler() const { return handler_.load(); }
  // The engine ends: no event reaches its handler from now on.
  void shutdown();

  struct Capture {
    bool video = false;
    bool audio = false;
  };
  CaptureDevices& devices() { return devices_; }
  // The engine's event thread.
  rtc::TaskThread& events() { return *events_; }
  Capture capture() const;
  // Starts or stops the camera (video) or the microphone; publications follow.
  void setCapture(bool video, bool on);
  // A publication that follows the capture while it lives.
  void addPublisher(const std::shared_ptr<LocalStream>& stream);

 private:
  using Key = std::tuple<std::string, std::string, int>;

  std::atomic<IRTCVideoEventHandler*> handler_;
  const std::shared_ptr<rtc::TaskThread> events_;
  mutable std::mutex mutex_;
  std::map<Key, std::shared_ptr<RemoteVideoSlot>> slots_;
  Capture capture_;
  std::vector<std::weak_ptr<LocalStream>> publishers_;
  CaptureDevices devices_;
  std::once_flag factoryOnce_;
  std::unique_ptr<rtc::PeerConnectionFactory> factory_;
};

}  // namespace bytertc
