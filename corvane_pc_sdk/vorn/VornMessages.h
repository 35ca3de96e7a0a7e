#pragma once

#include <string>

#include "corvane/Export.h"

namespace corvane {

// Frames of the Vorn control data channel: compact JSON objects named by `kind`.
// A payload text that parses as JSON travels as that value, any other as a JSON string.

CORVANE_API std::string VornBuildBroadcast(const std::string& payload, const std::string& senderId);
// "groupInput" with its revision; an empty revision gives a broadcast frame.
CORVANE_API std::string VornBuildGroupInput(const std::string& payload, const std::string& revision);
// A "user" frame for one member of the room (the weak-network control frames
// go to the media server, "sfu"): from, kind, mid, payload, to, ts, compact.
CORVANE_API std::string VornBuildUser(const std::string& target, const std::string& payload,
                                      const std::string& senderId);
CORVANE_API std::string VornBuildSubscribeControl(const std::string& op, const std::string& senderId,
                                                  const std::string& track);
CORVANE_API std::string VornBuildMediaState(const std::string& event, const std::string& senderId,
                                            const std::string& track);
CORVANE_API std::string VornBuildTrackState(const std::string& dir, const std::string& streamType,
                                            const std::string& track, bool active, const std::string& senderId);
CORVANE_API std::string VornBuildHeartbeat();

// Splits a frame; `payload` is left as passed when the frame has none. False for a malformed frame.
CORVANE_API bool VornParseInbound(const std::string& frame, std::string& kind, std::string& payload,
                                  std::string& from);

}  // namespace corvane
