// The stream-type-4 part of group control. The Vorn group (membership and the
// group data room) registers here; until one exists these find no group.
#include "corvane/GroupControl.h"

#include "core/engine/Log.h"

namespace corvane {

void GroupControl::activateVornGroup() {}

void GroupControl::leaveVornGroup(const std::string&) { ++vornGeneration_; }

void GroupControl::retargetVornGroup(const std::string&) {}

void GroupControl::broadcastToVornGroup(const std::string&) {
  warn("GroupControl::sendRoomMessage dropped: vorn group control not registered");
}

void GroupControl::sendToVornMember(const std::string&, const std::string&) {}

std::vector<std::string> GroupControl::vornMissingMembers() {
  std::lock_guard<std::mutex> lock(vornMutex_);
  return vornMissingList_;
}

}  // namespace corvane
