#pragma once

#include <memory>
#include <string>

namespace corvane {

// What the peer-to-peer session asks of group control: whether this phone is
// the master of an active event sync, and the group's two ways of sending.
class GroupRoute {
 public:
  virtual ~GroupRoute() = default;
  virtual bool isEventSync() = 0;
  virtual bool isEventSyncMaster(const std::string& padCode) = 0;
  virtual void sendRoomMessage(const std::string& message) = 0;
  virtual void sendUserMessage(const std::string& padCode, const std::string& message) = 0;
  virtual void pauseEventSync() = 0;
  virtual void resumeEventSync() = 0;

  // The route while the library has no group control: never an event sync, and
  // a message for a member is lost as group control would lose it without a group.
  static std::shared_ptr<GroupRoute> none();
};

}  // namespace corvane
