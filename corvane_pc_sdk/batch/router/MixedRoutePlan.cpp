/*
 * Decides from the token groups alone which route serves each group and which pads are refused or
 * ignored; it starts nothing and returns the result as a plan. A first pass sorts the groups by
 * stream type and credentials and merges ByteRTC groups that share a room. The merged room is then
 * checked against the one in use, and a conflict turns all ByteRTC groups of the reply into
 * refused ones.
 */
#include "batch/router/MixedRoutePlan.h"

namespace corvane::mixed_batch {

namespace {

void append(std::vector<std::string>& to, const std::vector<std::string>& pads) {
  to.insert(to.end(), pads.begin(), pads.end());
}

// An empty value in use means nothing is fixed yet, so any offer fits.
bool differs(const std::string& inUse, const std::string& offered) { return !inUse.empty() && inUse != offered; }

}  // namespace

RoutePlan planRoutes(const std::vector<BatchRtcTokenGroup>& groups, int filter, const ByteRoom& inUse,
                     const std::string& userId) {
  RoutePlan plan;
  plan.room = inUse;
  bool conflict = false;
  for (const auto& group : groups) {
    Route route = Route::Ignored;
    if (filter != 0 && group.streamType != filter) {
      route = Route::Ignored;
    } else if (group.streamType == 1) {
      if (group.appId.empty() || group.roomCode.empty() || group.roomToken.empty()) {
        route = Route::Pending;
      } else {
        route = Route::ByteRtc;
        plan.byteCount += static_cast<int>(group.padCodes.size());
        if (!plan.byteGroup)
          plan.byteGroup = group;
        else if (group.appId == plan.byteGroup->appId && group.roomCode == plan.byteGroup->roomCode)
          append(plan.byteGroup->padCodes, group.padCodes);
        else
          conflict = true;
      }
    } else if (group.streamType == 2) {
      route = Route::P2p;
    } else if (group.streamType == 4) {
      route = Route::Vorn;
    } else if (group.streamType == 3) {
      // The plan holds a single Velk group with its credentials, so a second one is refused even
      // if complete.
      if (!group.roomToken.empty() && !group.accessInfo.empty() && !plan.velkGroup) {
        plan.velkGroup = group;
        plan.velkCount += static_cast<int>(group.padCodes.size());
        route = Route::Velk;
      } else {
        route = Route::Pending;
      }
    }
    if (route == Route::Pending) append(plan.failed, group.padCodes);
    if (route == Route::Ignored) append(plan.ignored, group.padCodes);
    // One entry per group in the same order; the conflict loop below relies on the shared index.
    plan.groupRoutes.push_back(route);
  }

  // The same room under another user id is a conflict too.
  if (plan.byteGroup && !conflict)
    conflict = differs(inUse.appId, plan.byteGroup->appId) || differs(inUse.roomCode, plan.byteGroup->roomCode) ||
               differs(inUse.userId, userId);
  if (conflict) {
    // Every ByteRTC pad of the reply is refused; none of its groups starts.
    for (size_t i = 0; i < groups.size(); ++i) {
      if (plan.groupRoutes[i] != Route::ByteRtc) continue;
      plan.groupRoutes[i] = Route::Pending;
      append(plan.failed, groups[i].padCodes);
    }
    plan.byteGroup.reset();
    plan.failureMessage = kByteRoomConflict;
  } else {
    // A room already in use is kept as it is; only the first one is recorded.
    if (plan.byteGroup && inUse.roomCode.empty()) plan.room = {plan.byteGroup->appId, plan.byteGroup->roomCode, userId};
    plan.failureMessage = kGroupsRefused;
  }
  return plan;
}

}  // namespace corvane::mixed_batch
