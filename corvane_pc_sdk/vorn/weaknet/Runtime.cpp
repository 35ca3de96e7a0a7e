/*
 * Moves one leg between the weak and big tiers by joining local stats, server messages and
 * rendered frames. Each input may step the policy, and the actions it returns go through
 * actions(), which sends control messages and calls the host. A switch lives in pending_ from its
 * Switch action until a frame commits it, a Finish action drops it or monitoring stops. On the way
 * it needs, in order, a trial_ready for big, a sent transition, a fresh_ready and then a later
 * frame. Server messages count while monitoring is on and their nonce and generation match the
 * last start().
 */
#include "weaknet/Runtime.h"

#include <utility>

#include "weaknet/TaskBoundary.h"

namespace corvane::weaknet {
namespace {

// Least gap between two health messages, shared by probes and trials: after one at 5000 ms the
// next can go out at 5750.
constexpr uint64_t kHealthIntervalMs = 750;

Json::Value withId(uint64_t id) {
  Json::Value object(Json::objectValue);
  object["id"] = Json::UInt64(id);
  return object;
}

}  // namespace

Runtime::Runtime(RuntimeHost host) : host_(std::move(host)) {}

// Takes the object by value, so stamping the session keys leaves the caller's copy alone. A
// missing sender, a refused send and a throwing one all come back as false, which prepare() and
// onEvidence() use to leave their state unchanged.
bool Runtime::control(const char* op, Json::Value object) {
  object["type"] = kProtocol;
  object["op"] = op;
  object["nonce"] = nonce_;
  object["generation"] = Json::UInt64(generation_);
  if (!host_.send) return false;
  try {
    return host_.send(object);
  } catch (...) {
    return false;
  }
}

void Runtime::report(const Json::Value& event) {
  if (host_.report) host_.report(event);
}

void Runtime::applyTier(const std::string& track, uint64_t id) {
  if (host_.applyTier) host_.applyTier(track, id);
}

// Zero stands for no evidence yet.
uint64_t Runtime::evidenceRtt() const { return lastEvidence_ ? lastEvidence_->rtt_ms : 0; }

void Runtime::start(uint64_t generation, std::string requestedTier, std::string effectiveTier,
                    bool hasRenderer, unsigned mode, uint64_t now, std::string nonce,
                    bool pathChanged) {
  taskBoundary("start", [&] {
    // A restart in the middle of a big trial falls back to weak.
    if (policy_ && policy_->state() == State::TryingBig && requestedTier == "big" &&
        effectiveTier == "big" && mode == 1 && hasRenderer) {
      const bool enabled = config_.enabled;
      stopMonitoring();
      if (enabled) {
        // Must follow stopMonitoring(), which may itself apply the old effective tier, so that
        // weak is applied last. The changed parameter is also what the policy is reset with below.
        effectiveTier = "weak";
        applyTier("weak", 0);
      }
    } else {
      stopMonitoring();
    }
    // Replaced only after stopMonitoring(), so the closing monitor message still carries the old
    // nonce and generation.
    generation_ = generation;
    nonce_ = std::move(nonce);
    if (policy_) {
      if (pathChanged) {
        policy_->resetPath(generation, requestedTier, effectiveTier, now);
      } else {
        policy_->reset(generation, requestedTier, effectiveTier, now);
      }
    } else {
      policy_ = std::make_unique<Policy>(generation, requestedTier, effectiveTier, now, config_);
    }
    const bool allowed = hasRenderer && mode == 1;
    // Set on each start because the policy object outlives restarts and must not keep the
    // permissions of the previous one.
    policy_->setDowngradeAllowed(allowed);
    policy_->setUpgradeAllowed(allowed);
    monitoring_ = false;
    // A leg that asks for another tier still has a policy, but with monitoring off its samples,
    // frames and messages are ignored.
    if (allowed && requestedTier == "big") {
      monitoring_ = config_.enabled;
      if (monitoring_) {
        Json::Value monitor(Json::objectValue);
        monitor["enabled"] = true;
        // The result is not checked: monitoring_ stays on, and channelOpen() sends the same
        // request again.
        control("monitor", monitor);
      }
    }
  });
}

void Runtime::stop() {
  taskBoundary("stop", [&] { stopMonitoring(); });
}

void Runtime::stopMonitoring() {
  if (monitoring_) {
    Json::Value monitor(Json::objectValue);
    monitor["enabled"] = false;
    control("monitor", monitor);
  }
  // Everything below is cleared even when the leg's applyTier throws.
  struct Clear {
    Runtime& r;
    ~Clear() {
      r.monitoring_ = false;
      r.rapidEvidence_ = false;
      r.compactEvidence_ = false;
      r.pending_.reset();
      r.probeId_.reset();
      r.passedProbe_.reset();
      r.trialId_.reset();
      r.lastEvidence_.reset();
      r.lastClassified_.reset();
      r.trialAborted_ = false;
      r.lastHealthAt_.reset();
      r.classifier_.reset();
    }
  } clear{*this};
  // The destructor of clear runs after this statement, so pending_ can still be read here. An
  // uncommitted switch is rolled back to the tier the policy holds as effective.
  if (pending_ && policy_) applyTier(policy_->effectiveTier(), pending_->action.id);
}

// Repeats the request made by start(), which may have gone out before the channel could carry it.
void Runtime::channelOpen() {
  taskBoundary("channel open", [&] {
    if (!monitoring_) return;
    Json::Value monitor(Json::objectValue);
    monitor["enabled"] = true;
    control("monitor", monitor);
  });
}

std::string Runtime::effective() const { return policy_ ? policy_->effectiveTier() : std::string(); }

// Tests two ages against the same window, each on its own: how old the source was as reported, and
// how long ago the evidence arrived. With a window of 2000 ms, a source age of 1500 and an arrival
// 1800 ms ago pass. The check that arrival is not after now keeps the unsigned subtraction from
// wrapping.
bool Runtime::hasRecentEvidence(uint64_t now) const {
  if (!monitoring_ || !lastEvidence_) return false;
  const Evidence& e = *lastEvidence_;
  if (!e.weak_available || e.source_id.empty() || !e.profile || !e.source_age_ms) return false;
  const uint64_t window = evidenceWindow(e.rtt_ms);
  return *e.source_age_ms <= window && lastEvidenceAt_ <= now && now - lastEvidenceAt_ <= window;
}

void Runtime::sample(const std::optional<LocalStats>& stats, uint64_t now, uint64_t lastFrameAt,
                     bool rendererActive) {
  taskBoundary("sample", [&] { sampleOnTask(stats, now, lastFrameAt, rendererActive); });
}

// Runs one sampling pass and ends at the first case that fits: a pending switch, a running trial
// without eligible evidence, no sample at all, or a full policy step. The first three give the
// policy a tick, so deadlines advance even when there is nothing to judge.
void Runtime::sampleOnTask(const std::optional<LocalStats>& stats, uint64_t now,
                           uint64_t lastFrameAt, bool rendererActive) {
  if (!monitoring_ || !policy_) return;
  // An inactive renderer voids running checks and the classifier's history. Once this unhealthy
  // message is sent, a later health() call in the same pass has the same time, falls inside the
  // interval and is dropped.
  if (!rendererActive) {
    actions(policy_->invalidateChecks(), now);
    classifier_.reset();
    health(now, false);
  }
  // During a switch the policy gets time but no samples, since stats from the changeover belong to
  // neither track alone.
  if (pending_) {
    health(now, !pending_->aborted);
    actions(policy_->tick(generation_, now), now);
    return;
  }

  std::optional<Sample> s =
      classifier_.observe(generation_, stats, lastEvidence_, lastEvidenceAt_, now, lastFrameAt, true);
  // Zero means no frame so far. A frame 999 ms old is fresh, one of 1000 ms is not, and one
  // stamped after now is refused before the subtraction can wrap.
  const bool frameFresh = lastFrameAt > 0 && lastFrameAt <= now && now - lastFrameAt < 1000;
  if (s) {
    lastClassified_ = s;
    if (!s->eligible && !trialAborted_ && policy_->state() == State::TryingBig) {
      // Frames of the new track flow before the evidence qualifies: extend the trial.
      const bool telemetry = s->healthy && !s->playbackBad && !s->decoderLimited &&
                             !s->networkStalled && frameFresh;
      // The policy is told either way, so a frozen or stalled track withdraws the pending mark.
      // observe() is skipped, which keeps this ineligible sample out of the policy's judgement.
      policy_->trialTelemetryPending(generation_, now, telemetry);
      actions(policy_->tick(generation_, now), now);
      health(now, telemetry);
      return;
    }
  }
  // The server's abort is handed to the policy as a made-up failing sample that replaces the real
  // one, even a healthy one. It is marked eligible like any sample that may be judged.
  if (trialAborted_ && policy_->state() == State::TryingBig) {
    Sample failure;
    failure.generation = generation_;
    failure.at = now;
    failure.rttMs = evidenceRtt();
    failure.eligible = true;
    failure.playbackBad = true;
    failure.networkStalled = true;
    s = failure;
  }
  if (!s) {
    actions(policy_->tick(generation_, now), now);
    if (policy_->state() == State::TryingBig) health(now, frameFresh);
    return;
  }

  // Numbered here rather than by the classifier, so the sequence keeps rising across classifier
  // resets and restarts.
  s->sequence = ++sampleSequence_;
  // Read before observe(), which may change the state; the pair of values reveals the step from
  // TryingBig to Big.
  const bool wasTrying = policy_->state() == State::TryingBig;
  actions(policy_->observe(*s), now);
  const State state = policy_->state();
  // While the policy stays in TryingBig the flag is kept, and the next full pass feeds it the
  // failure again.
  if (state != State::TryingBig) trialAborted_ = false;
  if (wasTrying && state == State::Big && s->eligible && (s->healthy || s->playbackOk) &&
      trialId_) {
    const uint64_t trial = *trialId_;
    control("trial_done", withId(trial));
    // Cleared before the health() call below, which then has nothing to report on unless a probe
    // is open.
    trialId_.reset();
    Json::Value event = withId(trial);
    event["event"] = "big_recovered";
    report(event);
  }
  if (state == State::TryingBig) {
    health(now, s->eligible && !s->playbackBad && !s->decoderLimited && !s->networkStalled &&
                    frameFresh);
  } else {
    health(now, s->eligible && (s->healthy || s->playbackOk));
  }
}

// Carries out the policy's decisions in list order. The policy has already moved, so the state and
// retry time in each event are those after the step that returned the list.
void Runtime::actions(const Actions& list, uint64_t now) {
  for (const Action& a : list) {
    Json::Value event = withId(a.id);
    event["event"] = "policy";
    event["state"] = policy_ ? wire(policy_->state()) : "inactive";
    event["retry_at_ms"] = Json::UInt64(policy_ ? policy_->retryAt() : 0);
    if (a.kind == Action::Kind::Switch) {
      event["track"] = a.track;
      event["reason"] = wire(a.reason);
      event["deadline_ms"] = Json::UInt64(a.deadlineMs);
    }
    report(event);

    switch (a.kind) {
      case Action::Kind::Switch:
        // A fall to weak ends the running trial first, so its id is not left open on the server.
        if (trialId_ && a.track == "weak") {
          control("cancel", withId(*trialId_));
          trialId_.reset();
        }
        pending_ = Pending{a, false, false, std::nullopt};
        // Big needs the server's consent: a Switch with id 7 sends trial 7, and the transition
        // waits in onTrialReady() for trial_ready 7. Weak asks for its transition at once.
        if (a.track == "big") {
          trialId_ = a.id;
          Json::Value trial = withId(a.id);
          // A passed probe is quoted only while the profile version is the same and its time has
          // not run out. With validUntil at 13000, a trial at 12999 names the probe and one at
          // 13000 sends null. The trial goes out in both cases, and the pass is used up.
          const bool backed = passedProbe_ && lastEvidence_ && lastEvidence_->profile &&
                              lastEvidence_->profile->version == passedProbe_->profileVersion &&
                              now < passedProbe_->validUntil;
          trial["probe_id"] = backed ? Json::Value(Json::UInt64(passedProbe_->probeId))
                                     : Json::Value(Json::nullValue);
          control("trial", trial);
          passedProbe_.reset();
        } else {
          prepare(now);
        }
        break;
      case Action::Kind::Probe: {
        probeId_ = a.id;
        Json::Value probe = withId(a.id);
        if (lastEvidence_ && lastEvidence_->recovery_check) probe["check"] = true;
        control("probe", probe);
        break;
      }
      case Action::Kind::CancelProbe:
        control("cancel", withId(a.id));
        probeId_.reset();
        passedProbe_.reset();
        break;
      case Action::Kind::Finish:
        control("cancel", withId(a.id));
        control("transition_done", withId(a.id));
        // Dropped before the host call, so an applyTier that throws leaves no finished switch
        // behind.
        pending_.reset();
        if (trialId_ == a.id) trialId_.reset();
        if (policy_) applyTier(policy_->effectiveTier(), a.id);
        break;
      case Action::Kind::Apply:
        // Id 0 is used where no switch stands behind the tier change, as in start().
        applyTier(a.track, 0);
        break;
    }
  }
}

// Asks the server for the new track and lets the host begin, once per switch: the sent flag makes
// a repeated trial_ready harmless. A time equal to the deadline is already too late. If the send
// fails, sent stays false and the host is not told to begin.
void Runtime::prepare(uint64_t now) {
  if (!pending_ || now >= pending_->action.deadlineMs || pending_->sent || pending_->aborted) {
    return;
  }
  Json::Value transition = withId(pending_->action.id);
  transition["track"] = pending_->action.track;
  if (!control("transition", transition)) return;
  pending_->sent = true;
  pending_->freshReadyAt.reset();
  if (host_.beginSwitch) {
    host_.beginSwitch(pending_->action.track, pending_->action.id, pending_->action.deadlineMs);
  }
}

void Runtime::health(uint64_t now, bool healthy) {
  // An open probe takes precedence over a trial; with neither there is nothing to report.
  const std::optional<uint64_t> id = probeId_ ? probeId_ : trialId_;
  if (!id) return;
  // A clock that steps back counts as too early, which also keeps the subtraction from wrapping.
  if (lastHealthAt_ && (now < *lastHealthAt_ || now - *lastHealthAt_ < kHealthIntervalMs)) return;
  Json::Value message = withId(*id);
  message["healthy"] = healthy;
  control("health", message);
  lastHealthAt_ = now;
}

void Runtime::frame(const std::string& track, uint64_t generation, uint64_t now) {
  taskBoundary("frame", [&] { frameOnTask(track, generation, now); });
}

void Runtime::frameOnTask(const std::string& track, uint64_t generation, uint64_t now) {
  // The frame must come strictly after fresh_ready: with that at 8000, a frame at 8000 is refused
  // and one at 8001 may commit. freshFrame() stands last so the policy is asked only about frames
  // that passed the other tests.
  if (!monitoring_ || generation != generation_ || !pending_ || !pending_->sent ||
      track != pending_->action.track || !pending_->freshReadyAt ||
      !(*pending_->freshReadyAt < now) || !policy_ ||
      !policy_->freshFrame(generation_, pending_->action.id, track, now)) {
    return;
  }
  // Copied because the reset on the next line destroys the action whose id and reason are still
  // needed.
  const Action committed = pending_->action;
  pending_.reset();
  // History gathered on the old track must not count for the new one.
  classifier_.reset();
  if (host_.commitSwitch) host_.commitSwitch(track, committed.id);
  // After a switch to big, trialId_ stays set: the trial runs on until the policy settles on Big
  // or falls back.
  control("transition_done", withId(committed.id));
  Json::Value event = withId(committed.id);
  event["event"] = "switch_committed";
  event["track"] = track;
  event["reason"] = wire(committed.reason);
  report(event);
}

// Returns true for any message of this protocol, even one that is then dropped, and false for
// other types, so the caller can tell whose message it was.
bool Runtime::handle(const std::string& sender, const Json::Value& message, uint64_t now) {
  const Json::Value* type = member(message, "type");
  if (!type || !type->isString() || type->asString() != kProtocol) return false;
  taskBoundary("message", [&] {
    if (!monitoring_ || !policy_ || sender != kServer) return;
    const Json::Value* nonce = member(message, "nonce");
    if (!nonce || !nonce->isString() || nonce->asString() != nonce_) return;
    // Together with the nonce this drops answers that belong to an earlier start().
    const std::optional<uint64_t> generation = number(message, "generation");
    if (!generation || *generation != generation_) return;
    const Json::Value* op = member(message, "op");
    if (!op || !op->isString()) return;
    dispatch(message, now);
  });
  return true;
}

void Runtime::dispatch(const Json::Value& message, uint64_t now) {
  const std::string op = text(message, "op");
  if (op == "evidence") {
    onEvidence(message, now);
  } else if (op == "probe_result") {
    onProbeResult(message, now);
  } else if (op == "trial_ready") {
    onTrialReady(message, now);
  } else if (op == "fresh_ready") {
    onFreshReady(message, now);
  } else if (op == "trial_aborted") {
    onTrialAborted(message);
  }
}

void Runtime::onEvidence(const Json::Value& message, uint64_t now) {
  const Json::Value* raw = member(message, "sample");
  if (!raw) return;
  std::optional<Evidence> e = Evidence::parse(*raw);
  if (!e) return;
  // Repeated and late evidence is dropped. stopMonitoring() clears lastEvidence_, so a new session
  // accepts any first sequence.
  if (lastEvidence_ && e->sequence <= lastEvidence_->sequence) return;
  // A profile missing on either side counts as a change, and so does the first evidence of a
  // session.
  const bool sameSource = lastEvidence_ && e->source_id == lastEvidence_->source_id &&
                          e->profile && lastEvidence_->profile &&
                          e->profile->version == lastEvidence_->profile->version;
  if (!sameSource) {
    // A new source or profile voids what earlier probes found.
    passedProbe_.reset();
    actions(policy_->invalidateChecks(), now);
  }
  if ((e->rapid_evidence && !rapidEvidence_) || (e->compact_evidence && !compactEvidence_)) {
    Json::Value monitor(Json::objectValue);
    monitor["enabled"] = true;
    if (e->rapid_evidence) monitor["rapid_evidence"] = true;
    if (e->compact_evidence) monitor["compact_evidence"] = true;
    // The flags are stored only after a successful send, so a failed request is made again with
    // the next evidence that offers them.
    if (control("monitor", monitor)) {
      rapidEvidence_ = e->rapid_evidence;
      compactEvidence_ = e->compact_evidence;
    }
  }
  // Worked out before the move below empties e.
  const bool fast = e->recovery_check && e->profile.has_value();
  lastEvidence_ = std::move(e);
  lastEvidenceAt_ = now;
  policy_->setFastProbe(fast);
}

void Runtime::onProbeResult(const Json::Value& message, uint64_t now) {
  if (!probeId_) return;
  const Json::Value* result = member(message, "result");
  if (!result || !result->isObject()) return;
  const std::optional<uint64_t> id = number(*result, "id");
  if (!id || *id != *probeId_) return;
  const std::string verdict = text(*result, "verdict");
  if (verdict != "passed" && verdict != "failed" && verdict != "unknown") return;

  const std::optional<uint64_t> validFor = number(*result, "valid_for_ms");
  const std::optional<uint64_t> version = number(*result, "profile_version");
  // A pass counts only with recent evidence, a lifetime of 1 to 5000 ms and the current profile
  // version. Otherwise it becomes Unknown rather than Failed: a pass valid for 6000 ms proves
  // nothing either way.
  const bool passedValid = hasRecentEvidence(now) && verdict == "passed" && validFor &&
                           *validFor >= 1 && *validFor <= 5000 && version && lastEvidence_ &&
                           lastEvidence_->profile && lastEvidence_->profile->version == *version;
  const uint64_t probe = *probeId_;
  ProbeOutcome outcome = verdict == "failed" ? ProbeOutcome::Failed : ProbeOutcome::Unknown;
  uint64_t validUntil = 0;
  if (passedValid) {
    validUntil = saturatingAdd(now, *validFor);
    // Stored before the policy runs, because a Switch to big returned by that step quotes this
    // probe in its trial message.
    passedProbe_ = PassedProbe{probe, *version, validUntil};
    outcome = ProbeOutcome::Passed;
  } else {
    passedProbe_.reset();
  }
  // Cleared before the policy runs so that a failing policy step leaves no stale probe.
  probeId_.reset();
  actions(policy_->probeResult(generation_, probe, outcome, validUntil, now, evidenceRtt()), now);
  Json::Value event = *result;
  event["event"] = "probe_result";
  report(event);
}

void Runtime::onTrialReady(const Json::Value& message, uint64_t now) {
  const std::optional<uint64_t> id = number(message, "id");
  // The id must match both the trial and the pending switch, so a late answer after the commit is
  // ignored.
  if (!id || !pending_ || pending_->action.track != "big" || !trialId_ || *id != *trialId_ ||
      *id != pending_->action.id) {
    return;
  }
  prepare(now);
}

void Runtime::onFreshReady(const Json::Value& message, uint64_t now) {
  const std::optional<uint64_t> id = number(message, "id");
  if (!id || !pending_ || !pending_->sent || *id != pending_->action.id ||
      text(message, "track") != pending_->action.track) {
    return;
  }
  // Only marks the time; the commit waits for a later frame, and a repeated message moves the mark
  // forward.
  pending_->freshReadyAt = now;
  Json::Value event(Json::objectValue);
  event["event"] = "fresh_ready";
  event["id"] = message["id"];
  event["track"] = message["track"];
  report(event);
}

void Runtime::onTrialAborted(const Json::Value& message) {
  const std::optional<uint64_t> id = number(message, "id");
  if (!id || !trialId_ || *id != *trialId_) return;
  Json::Value event = message;
  // Keeps the session nonce out of the reported event.
  event.removeMember("nonce");
  event["event"] = "trial_aborted";
  report(event);
  if (pending_) {
    // Back to the effective tier at once; the policy's deadline ends the switch.
    pending_->sent = false;
    pending_->aborted = true;
    applyTier(policy_->effectiveTier(), pending_->action.id);
  } else {
    // The switch is already committed, so the next full sampling pass turns this flag into a
    // failing sample.
    trialAborted_ = true;
  }
}

}  // namespace corvane::weaknet
