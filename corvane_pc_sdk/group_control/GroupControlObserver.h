#pragma once

#include "bytertc/RoomEngineObserver.h"

#include <atomic>
#include <string>

namespace corvane {

class GroupControl;

// The group room's observer: forwards the events group control handles while
// its back pointer is set. Rooms hold it weakly; group control owns it.
class GroupControlObserver final : public RoomEngineObserver {
 public:
  explicit GroupControlObserver(GroupControl* owner) : owner_(owner) {}
  ~GroupControlObserver() { owner_ = nullptr; }

  void onUserJoined(const std::string& uid) override;
  void onUserLeave(const std::string& uid) override;
  void onRoomMessage(const std::string& uid, const std::string& message) override;
  void onUserMessage(const std::string& uid, const std::string& message) override;
  void onUserPublishStream(const std::string&) override {}
  void onNetworkQuality(const std::string&) override {}
  void onVideoCaptureResult(int, const std::string&) override {}
  void onAudioCaptureResult(int, const std::string&) override {}
  void onRoomError(int code) override;
  void onTokenWillExpire() override {}

 private:
  std::atomic<GroupControl*> owner_;
};

}  // namespace corvane
