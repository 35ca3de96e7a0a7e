#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace corvane {

// The sampled diagnostic lines of a leg's inbound frames: broadcasts behind
// VORN_BCAST_DIAG, track-state verdicts behind VORN_TRACKSTATE_DIAG.
class VornInboundDiagnostics {
 public:
  struct Switches {
    bool broadcast = false;
    bool trackState = false;
  };

  // Each switch is on when its variable is exactly "1"; read once per process.
  static const Switches& fromEnvironment();
  // The process's: switches from the environment and one broadcast count for every leg.
  static VornInboundDiagnostics& process();

  explicit VornInboundDiagnostics(Switches switches) : switches_(switches) {}

  // Counts a user or broadcast frame of a leg; its receive line when this one
  // is sampled, else empty.
  std::string broadcastLine(const std::string& pad, const std::string& raw, const std::string& from,
                            int64_t nowWallMs);
  // The verdict line of a trackState frame; empty with the switch off.
  std::string trackStateLine(const std::string& pad, const std::string& raw) const;

 private:
  // Spreads the sampled legs over the pad codes: h = h * 131 + byte, wrapping.
  static uint64_t padHash(const std::string& pad);

  const Switches switches_;
  std::atomic<uint64_t> broadcasts_{0};
};

}  // namespace corvane
