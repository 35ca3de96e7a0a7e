#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace corvane {

class BytertcRoomEngine;
class BytertcVideoEngine;
class RoomEngineObserver;

// The one ByteRTC room of a stream-type-1 group, on an engine of its own.
// Used only on the group thread; the engines do their work on their thread.
class GroupRoom {
 public:
  using ErrorCallback = std::function<void(int code, const std::string& message)>;

  struct Info {
    std::string roomId;
    std::string token;
    std::string appId;
    std::string userId;
    std::set<std::string> pads;  // the prepared pads
    std::shared_ptr<BytertcRoomEngine> roomEngine;
    ErrorCallback onError;
  };

  GroupRoom();
  ~GroupRoom();

  // Joins a new room or adds pads to the current one of the same identity.
  void prepare(const std::string& appId, const std::string& roomId, const std::string& token,
               const std::string& userId, const std::vector<std::string>& pads, ErrorCallback onError,
               const std::shared_ptr<RoomEngineObserver>& observer);
  void leave(const std::string& appId, const std::string& roomId, const std::string& userId);
  // The number of pads left in the room (0 without one).
  size_t removePad(const std::string& padCode);
  // Detaches the observer, leaves and destroys the engine.
  void teardown();

  bool joined() const;
  bool hasPad(const std::string& padCode) const;
  const Info* current() const { return room_.get(); }

  // Announces the selected pads the room knows; the empty list on a stop.
  void announceStart(const std::set<std::string>& selectedPods);
  void announceStop();
  void sendRoomMessage(const std::string& message);
  void sendUserMessage(const std::string& padCode, const std::string& message);
  void reportError(int code);

 private:
  void leaveAndRelease();

  std::shared_ptr<BytertcVideoEngine> groupEngine_;
  std::shared_ptr<Info> room_;
};

}  // namespace corvane
