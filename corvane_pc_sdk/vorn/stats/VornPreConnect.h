#pragma once

#include <cstdint>

#include <json/value.h>

#include "VornConnectStats.h"

namespace corvane::vornstats {

// The first round's pre-connect members: credential and token timings and the
// steps between the pre-connect start and the effective start, which it may move.
void writePreConnect(const VornConnectStats::Round& round, bool prewarmed, int64_t& effectiveStart,
                     Json::Value& record);

}  // namespace corvane::vornstats
