#pragma once

#include "corvane/BatchRtcTokenGroup.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane::mixed_batch {

// Which back-end serves a pad of the mixed router.
enum class Route { Pending = 0, ByteRtc = 1, Velk = 2, Vorn = 3, P2p = 4, Ignored = 5 };

constexpr const char* kByteRoomConflict = "batchApplyToken returned multiple ByteRTC roomCodes";
constexpr const char* kGroupsRefused = "RTC backend is unavailable or response has multiple VELK groups";

// The ByteRTC room the router's pads are in; all empty before the first one.
struct ByteRoom {
  std::string appId;
  std::string roomCode;
  std::string userId;
};

// The routes a token reply gives, before any sub-session is called.
struct RoutePlan {
  std::vector<Route> groupRoutes;      // one a group, in reply order
  std::optional<BatchRtcTokenGroup> byteGroup;  // kept: its pads start in the ByteRTC room
  std::optional<BatchRtcTokenGroup> velkGroup;
  ByteRoom room;                       // the room in use after this reply
  std::vector<std::string> failed;     // refused pads, reply order
  std::vector<std::string> ignored;    // stream types not handled
  int byteCount = 0;
  int velkCount = 0;
  std::string failureMessage;
};

// filter: 0, or the one stream type routed. A group of another ByteRTC room
// than inUse (or than an earlier group) refuses every ByteRTC pad of the reply.
RoutePlan planRoutes(const std::vector<BatchRtcTokenGroup>& groups, int filter, const ByteRoom& inUse,
                     const std::string& userId);

}  // namespace corvane::mixed_batch
