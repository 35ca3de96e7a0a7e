#pragma once

#include <string>

namespace corvane {

// The room events a room's owner sees, on the engine's thread.
class RoomEngineObserver {
 public:
  virtual void onUserJoined(const std::string& uid) = 0;
  virtual void onUserLeave(const std::string& uid) = 0;
  virtual void onRoomMessage(const std::string& uid, const std::string& message) = 0;
  virtual void onUserMessage(const std::string& uid, const std::string& message) = 0;
  virtual void onUserPublishStream(const std::string& uid) = 0;
  virtual void onNetworkQuality(const std::string& json) = 0;
  virtual void onVideoCaptureResult(int code, const std::string& message) = 0;
  virtual void onAudioCaptureResult(int code, const std::string& message) = 0;
  virtual void onRoomError(int code) = 0;
  virtual void onTokenWillExpire() = 0;
  // A subscribed user's stream went silent or receives again (a
  // bytertc::RemoteStreamState); owners that do not show it leave it be.
  virtual void onUserStreamState(const std::string& /*uid*/, int /*state*/) {}

 protected:
  ~RoomEngineObserver() = default;
};

}  // namespace corvane
