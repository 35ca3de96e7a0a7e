#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane::weaknet {

// One local receive sample of the tier the leg shows; a counter is absent when
// the WebRTC statistics did not carry it.
struct LocalStats {
  std::string track;
  std::string mid;
  std::string ssrc;
  std::optional<uint64_t> bytesReceived;
  std::optional<uint64_t> packetsReceived;
  std::optional<uint64_t> framesReceived;
  std::optional<uint64_t> framesDecoded;
  std::optional<uint64_t> renderedFrames;
  std::optional<double> totalFreezesDuration;  // seconds
  std::optional<double> totalDecodeTime;       // seconds
  std::optional<double> renderFreezeSeconds;
};

}  // namespace corvane::weaknet
