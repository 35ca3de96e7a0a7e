#pragma once

#include <string>

#include "corvane/Export.h"

namespace corvane {

// A "user" frame for one member of the room (the weak-network control frames
// go to the media server, "sfu"): from, kind, mid, payload, to, ts, compact.
CORVANE_API std::string VornBuildUser(const std::string& target, const std::string& payload,
                                      const std::string& senderId);

}  // namespace corvane
