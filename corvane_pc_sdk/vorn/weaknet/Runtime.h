/*
 * Keeps the state that ties a policy to one server session, one probe, one trial and one switch in
 * flight. start() comes first: until it turns monitoring on, samples, frames and server messages
 * have no effect. It also serves as restart, closing the old session before it takes the new
 * generation and nonce.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <json/value.h>

#include "weaknet/Evidence.h"
#include "weaknet/EvidenceClassifier.h"
#include "weaknet/LocalStats.h"
#include "weaknet/Policy.h"
#include "weaknet/Sample.h"
#include "weaknet/Types.h"

namespace corvane::weaknet {

// One leg's weak-network runtime: feeds classified samples to the policy,
// turns its actions into "__rtc_weak_v1" control messages and host calls, and
// follows the media server's answers. Single-threaded: the leg calls it from
// its task thread. No exception leaves a public operation.
class Runtime {
 public:
  explicit Runtime(RuntimeHost host);

  void start(uint64_t generation, std::string requestedTier, std::string effectiveTier,
             bool hasRenderer, unsigned mode, uint64_t now, std::string nonce, bool pathChanged);
  void stop();
  void sample(const std::optional<LocalStats>& stats, uint64_t now, uint64_t lastFrameAt,
              bool rendererActive);
  // True means the message belongs to this protocol, not that it was acted on.
  bool handle(const std::string& sender, const Json::Value& message, uint64_t now);
  void frame(const std::string& track, uint64_t generation, uint64_t now);
  void channelOpen();
  std::string effective() const;
  bool hasRecentEvidence(uint64_t now) const;

  bool monitoring() const { return monitoring_; }
  // Null before the first start(); afterwards the same object is reused, still owned by this
  // class.
  const Policy* policy() const { return policy_.get(); }
  const std::optional<Sample>& lastClassified() const { return lastClassified_; }
  const std::optional<Evidence>& lastEvidence() const { return lastEvidence_; }

 private:
  friend struct RuntimeTestAccess;

  // A switch not yet committed. sent is set once the transition request is out, and freshReadyAt
  // once the server confirms the new track; both are needed before a frame can commit.
  struct Pending {
    Action action;
    bool sent = false;
    bool aborted = false;
    std::optional<uint64_t> freshReadyAt;
  };
  // A probe result that may back the next trial, while now is below validUntil and the profile
  // version is unchanged.
  struct PassedProbe {
    uint64_t probeId;
    uint64_t profileVersion;
    uint64_t validUntil;
  };

  bool control(const char* op, Json::Value object);
  void actions(const Actions& list, uint64_t now);
  void prepare(uint64_t now);
  void health(uint64_t now, bool healthy);
  void report(const Json::Value& event);
  void applyTier(const std::string& track, uint64_t id);

  void stopMonitoring();
  void sampleOnTask(const std::optional<LocalStats>& stats, uint64_t now, uint64_t lastFrameAt,
                    bool rendererActive);
  void dispatch(const Json::Value& message, uint64_t now);
  void onEvidence(const Json::Value& message, uint64_t now);
  void onProbeResult(const Json::Value& message, uint64_t now);
  void onTrialReady(const Json::Value& message, uint64_t now);
  void onFreshReady(const Json::Value& message, uint64_t now);
  void onTrialAborted(const Json::Value& message);
  void frameOnTask(const std::string& track, uint64_t generation, uint64_t now);
  uint64_t evidenceRtt() const;

  RuntimeHost host_;
  Config config_;
  std::unique_ptr<Policy> policy_;
  EvidenceClassifier classifier_;
  std::string nonce_;
  uint64_t generation_ = 0;
  bool monitoring_ = false;
  // Set when an abort arrives after the commit; before it, pending_->aborted is used.
  bool trialAborted_ = false;
  // What the server was last successfully asked to send, not what it offers.
  bool rapidEvidence_ = false;
  bool compactEvidence_ = false;
  std::optional<Evidence> lastEvidence_;
  // Has meaning only while lastEvidence_ is set.
  uint64_t lastEvidenceAt_ = 0;
  // Not cleared when monitoring stops.
  uint64_t sampleSequence_ = 0;
  std::optional<Sample> lastClassified_;
  std::optional<Pending> pending_;
  std::optional<uint64_t> probeId_;
  // Outlives pending_ for big, since the trial continues after the switch is committed.
  std::optional<uint64_t> trialId_;
  std::optional<uint64_t> lastHealthAt_;
  std::optional<PassedProbe> passedProbe_;
};

}  // namespace corvane::weaknet
