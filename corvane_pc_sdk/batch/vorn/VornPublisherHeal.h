#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace corvane {

// Which connected, video-enabled legs have shown no new frame for long enough
// that their phones should be signed again (which makes them publish again):
// 15 s after a leg was first seen or showed its last frame, then after 30,
// 60, 120, 240 and 300 s; after the sixth kick it waits for a frame.
class VornPublisherHeal {
 public:
  struct Leg {
    std::string pad;
    bool dataChannelOpen = false;
    bool videoEnabled = false;
    int64_t lastFrame = 0;  // monotonic ms; 0 without a frame sink
    bool banned = false;
  };
  struct Entry {
    int64_t base = 0;
    int64_t lastKick = 0;
    int kicks = 0;
  };
  using State = std::map<std::string, Entry>;

  static constexpr int64_t kFirstWaitMs = 15000;
  static constexpr int64_t kLongestWaitMs = 300000;
  static constexpr int kMostKicks = 5;

  // The pads to kick now, in leg order; the state keeps only the eligible legs.
  static std::vector<std::string> tick(State& state, int64_t now, const std::vector<Leg>& legs);
};

}  // namespace corvane
