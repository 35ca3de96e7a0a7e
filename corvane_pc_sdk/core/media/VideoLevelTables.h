#pragma once

#include <cstdint>
#include <map>
#include <utility>

namespace corvane {

// The service's small-stream level codes in pixels, frames per second and
// kbps, for the sessions of the cloud-rendering library. Filled once at load,
// never changed; read without a lock, by exact code (a code without entry gets
// the reader's own default). The codes are not ordered by value.
extern const std::map<int32_t, std::pair<int32_t, int32_t>> g_resolutionMap;  // width, height
extern const std::map<int32_t, int32_t> g_fpsMap;
extern const std::map<int32_t, int32_t> g_bitrateMap;  // kbps

}  // namespace corvane
