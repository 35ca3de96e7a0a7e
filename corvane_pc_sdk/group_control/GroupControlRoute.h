#pragma once

#include "client/p2p/GroupRoute.h"

namespace corvane {

class GroupControl;

// What the peer-to-peer session asks of group control, answered by the
// process's group control. A paused sync counts as no sync: the master's
// input then stays with the master.
class GroupControlRoute final : public GroupRoute {
 public:
  explicit GroupControlRoute(GroupControl& control) : control_(control) {}

  bool isEventSync() override;
  bool isEventSyncMaster(const std::string& padCode) override;
  void sendRoomMessage(const std::string& message) override;
  void sendUserMessage(const std::string& padCode, const std::string& message) override;
  void pauseEventSync() override;
  void resumeEventSync() override;

 private:
  GroupControl& control_;
};

}  // namespace corvane
