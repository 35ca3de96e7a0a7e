#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "weaknet/Sample.h"
#include "weaknet/Types.h"

namespace corvane::weaknet {

// The tier state machine of one leg that wants big: drop to weak, probe big,
// try big, stay on big. It owns no I/O; every step returns the actions to take.
class Policy {
 public:
  Policy(uint64_t generation, std::string requestedTier, std::string effectiveTier, uint64_t now,
         Config config);

  Actions reset(uint64_t generation, const std::string& requestedTier,
                const std::string& effectiveTier, uint64_t now);
  // After a change of the network path; the same effect as reset.
  Actions resetPath(uint64_t generation, const std::string& requestedTier,
                    const std::string& effectiveTier, uint64_t now);
  Actions invalidateChecks();
  // observe, tick and probeResult throw std::overflow_error when ids run out.
  Actions observe(const Sample& sample);
  Actions tick(uint64_t generation, uint64_t now);
  Actions probeResult(uint64_t generation, uint64_t id, ProbeOutcome outcome, uint64_t validUntil,
                      uint64_t now, uint64_t rttMs);
  bool freshFrame(uint64_t generation, uint64_t id, const std::string& track, uint64_t now);
  void trialTelemetryPending(uint64_t generation, uint64_t now, bool pending);

  static State stable(const std::string& track);

  State state() const { return state_; }
  const std::string& effectiveTier() const { return effectiveTier_; }
  uint64_t retryAt() const { return retryAt_; }
  void setDowngradeAllowed(bool allowed) { downgradeAllowed_ = allowed; }
  void setUpgradeAllowed(bool allowed) { upgradeAllowed_ = allowed; }
  void setFastProbe(bool fast) { fastProbe_ = fast; }

 private:
  friend struct PolicyTestAccess;

  struct LastSample {
    uint64_t sequence;
    uint64_t at;
  };
  struct Probe {
    uint64_t id;
    uint64_t deadline;
  };
  struct Transition {
    uint64_t id;
    std::string track;
    uint64_t deadline;
  };

  Action switchTo(const std::string& track, Reason reason, uint64_t now, uint64_t rttMs);
  uint64_t nextId();
  Actions steer(const Sample& sample);

  Config config_;
  uint64_t generation_;
  std::string requestedTier_;
  std::string effectiveTier_;
  State state_;
  uint64_t since_;
  uint64_t retryAt_;
  uint64_t idCounter_ = 0;
  uint64_t trialExtensionMs_ = 0;
  bool downgradeAllowed_ = false;
  bool upgradeAllowed_ = false;
  bool fastProbe_ = false;
  std::optional<LastSample> lastSample_;
  std::optional<Probe> probe_;
  std::optional<uint64_t> goodSince_;
  std::optional<Transition> transition_;
  uint32_t badCount_ = 0;
  uint32_t passCount_ = 0;
};

}  // namespace corvane::weaknet
