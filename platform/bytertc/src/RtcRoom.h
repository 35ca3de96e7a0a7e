#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "EngineMedia.h"
#include "QualityTicker.h"
#include "RoomConnection.h"
#include "RoomMedia.h"
#include "bytertc/RTCRoom.h"
#include "rtc/TaskThread.h"

namespace bytertc {

// A room of the framework. Its events are raised on the engine's event
// thread. Rooms are served by a room endpoint; without one configured a join
// is refused through the room state.
class RtcRoom : public IRTCRoom {
 public:
  // The room state of a join that found no room endpoint.
  static constexpr int kRoomStateNoEndpoint = -1001;
  // The room error when the connection to the endpoint ends.
  static constexpr int kRoomErrorConnectionLost = -1002;

  RtcRoom(std::string roomId, std::shared_ptr<rtc::TaskThread> events, std::shared_ptr<EngineMedia> media);

  int setRTCRoomEventHandler(IRTCRoomEventHandler* handler) override;
  int joinRoom(const char* token, const UserInfo& user, const RTCRoomConfig& config) override;
  int leaveRoom() override;
  int updateToken(const char* token) override;
  int64_t sendRoomMessage(const char* message) override;
  int64_t sendUserMessage(const char* uid, const char* message, MessageConfig config) override;
  int publishStream(MediaStreamType type) override;
  int unpublishStream(MediaStreamType type) override;
  int subscribeStream(const char* uid, MediaStreamType type) override;
  int unsubscribeStream(const char* uid, MediaStreamType type) override;
  void destroy() override;

 private:
  ~RtcRoom() override = default;
  // Runs f(handler) on the event thread while a handler is set.
  template <class F>
  void raise(F&& f);
  // A frame of the endpoint, on the connection's thread.
  void received(const std::string& text, RoomMedia& media);
  void sendFrame(const std::string& type, const std::string& member, const std::string& value);

  const std::string roomId_;
  const std::shared_ptr<rtc::TaskThread> events_;
  const std::shared_ptr<EngineMedia> engineMedia_;
  // Read on the event thread, written by the owner: shared through the state.
  struct Shared {
    std::atomic<IRTCRoomEventHandler*> handler{nullptr};
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::string userId_;
  bool joined_ = false;
  int64_t nextMessageId_ = 1;
  std::shared_ptr<RoomConnection> connection_;
  // The streams subscribed while joined.
  std::shared_ptr<RoomMedia> media_;
  std::shared_ptr<QualityTicker> quality_;
};

}  // namespace bytertc
