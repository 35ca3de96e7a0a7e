#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "corvane/Export.h"

namespace corvane {

namespace vornprobe {
class ProbePool;
}

// The round trip to the service's edge node, measured by a STUN binding
// request over its own socket when the answer enables it; one per leg.
class CORVANE_API VornEdgeRtt {
 public:
  using Callback = std::function<void(int64_t rttMs)>;

  // Tests give their own pool; legs use the process-wide one.
  explicit VornEdgeRtt(vornprobe::ProbePool* pool = nullptr) : pool_(pool) {}

  void setAnswer(uint64_t round, const std::string& answerSdp);
  // Starts a probe when due; the latest measurement of that path (0 when none).
  int64_t sample(uint64_t round, const std::string& remote, const std::string& local, Callback done = {});
  int64_t latest(uint64_t round) const;
  std::optional<int64_t> playbackRtt(uint64_t round, int64_t fallbackMs, const std::string& remote,
                                     const std::string& local) const;

 private:
  vornprobe::ProbePool& pool() const;

  vornprobe::ProbePool* pool_;
  mutable std::mutex mutex_;
  uint64_t round_ = 0;
  bool edgeCandidates_ = false;
  std::string ufrag_;
  std::string probedRemote_;
  std::string probedLocal_;
  std::shared_ptr<std::atomic<int64_t>> latest_;
  int64_t nextProbeNs_ = 0;
};

}  // namespace corvane
