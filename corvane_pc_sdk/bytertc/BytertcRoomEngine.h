#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "bytertc/RTCRoom.h"
#include "bytertc/RoomEngineObserver.h"
#include "corvane/VideoRenderSink.h"
#include "rtc/TaskThread.h"

namespace corvane {

class BytertcVideoEngine;

// One framework room joined by one local user. Calls on the room run on the
// thread of the engine that made it; room events are re-posted there.
class BytertcRoomEngine : public bytertc::IRTCRoomEventHandler,
                          public std::enable_shared_from_this<BytertcRoomEngine> {
 public:
  // Runs on the engine's thread.
  BytertcRoomEngine(const std::shared_ptr<BytertcVideoEngine>& engine, std::string userId, std::string roomId,
                    std::string token);
  ~BytertcRoomEngine() override;

  BytertcRoomEngine(const BytertcRoomEngine&) = delete;
  BytertcRoomEngine& operator=(const BytertcRoomEngine&) = delete;

  void createAndJoinRoom();
  void leaveRoom();
  void subscribe(const std::string& uid, VideoRenderSink* sink);
  void unsubscribe(const std::string& uid);
  void publishStream(int kind);
  void unPublishStream(int kind);
  void sendRoomMessage(const std::string& message);
  void sendUserMessage(const std::string& uid, const std::string& message);
  void updateToken(const std::string& token);
  void setRoomEngineObserver(const std::shared_ptr<RoomEngineObserver>& observer);
  void notifyRoomError(int code);
  void onCreateRoomStateChanged(const std::string& roomId, int errorCode);

  const std::string& roomId() const { return roomId_; }
  // The stored token (for tests; read on the engine thread).
  std::string token();

  // The text the observer gets for a network report.
  static std::string networkQualityJson(const bytertc::NetworkQualityStats* remote, int remoteCount);

  // Framework room events.
  void onRoomStateChanged(const char* roomId, const char* uid, int state, const char* extraInfo) override;
  void onStreamStateChanged(const char*, const char* uid, int state, const char*) override;
  void onLeaveRoom(const bytertc::RtcRoomStats&) override;
  void onRoomError(int code) override;
  void onTokenWillExpire() override;
  void onUserJoined(const bytertc::UserInfo& user, int elapsed) override;
  void onUserLeave(const char* uid, bytertc::UserOfflineReason reason) override;
  void onUserPublishStream(const char* uid, bytertc::MediaStreamType type) override;
  void onUserUnpublishStream(const char* uid, bytertc::MediaStreamType, bytertc::StreamRemoveReason) override;
  void onStreamSubscribed(bytertc::SubscribeState, const char* uid, const bytertc::SubscribeConfig&) override;
  void onRoomMessageReceived(const char* uid, const char* message) override;
  void onUserMessageReceived(const char* uid, const char* message) override;
  void onUserMessageSendResult(int64_t msgId, int error) override;
  void onRoomMessageSendResult(int64_t msgId, int error) override;
  void onNetworkQuality(const bytertc::NetworkQualityStats& local, const bytertc::NetworkQualityStats* remote,
                        int remoteCount) override;

 private:
  template <class F>
  void post(F&& task);
  // Posts f(observer) when both the room and its observer still live.
  template <class F>
  void toObserver(F&& call);
  void leaveNow();

  const std::shared_ptr<rtc::TaskThread> thread_;
  std::weak_ptr<BytertcVideoEngine> engine_;
  bytertc::IRTCRoom* room_ = nullptr;
  std::weak_ptr<RoomEngineObserver> observer_;
  const std::string userId_;
  const std::string roomId_;
  std::string token_;
  std::atomic<bool> errorReported_{false};
};

}  // namespace corvane
