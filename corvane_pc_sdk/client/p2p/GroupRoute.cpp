/*
 * Gives a session without group control a route object to call, so it needs no null check: the
 * queries answer false and the other calls do nothing.
 */
#include "client/p2p/GroupRoute.h"

namespace corvane {

namespace {

class NoGroup final : public GroupRoute {
 public:
  bool isEventSync() override { return false; }
  bool isEventSyncMaster(const std::string&) override { return false; }
  void sendRoomMessage(const std::string&) override {}
  void sendUserMessage(const std::string&, const std::string&) override {}
  void pauseEventSync() override {}
  void resumeEventSync() override {}
};

}  // namespace

std::shared_ptr<GroupRoute> GroupRoute::none() { return std::make_shared<NoGroup>(); }

}  // namespace corvane
