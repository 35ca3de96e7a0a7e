/*
 * Decides when a leg should fall back from the big track to the weak one and when to try big
 * again. observe filters samples and feeds steer, the state machine: bad samples on big start a
 * switch to weak, good ones on weak start a probe, and enough passed probes start a switch to big,
 * which then has to survive a trial. tick enforces the deadlines. Nothing is carried out here:
 * methods return Actions in the order to perform them, and the outcome comes back through
 * probeResult and freshFrame with the action's id. Calls for another generation are ignored.
 */
#include "weaknet/Policy.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace corvane::weaknet {
namespace {

constexpr uint64_t kSlowProbeTimeoutMs = 60000;
constexpr uint64_t kMaxTrialExtensionMs = 3000;

bool isBad(const Sample& s) {
  return s.eligible && !s.decoderLimited && (s.networkStalled || (s.playbackBad && s.networkBad));
}

// Not the opposite of isBad: poor playback without a network cause is neither, so it cannot
// trigger a fallback yet also blocks a probe.
bool isGood(const Sample& s) {
  return (s.healthy || s.playbackOk) && !s.playbackBad && !s.decoderLimited && !s.networkStalled;
}

Action simple(Action::Kind kind, uint64_t id, std::string track = {}) {
  Action a;
  a.kind = kind;
  a.id = id;
  a.track = std::move(track);
  return a;
}

}  // namespace

// state_ and retryAt_ are computed from effectiveTier_ and config_, which therefore have to be
// declared before them in the class.
Policy::Policy(uint64_t generation, std::string requestedTier, std::string effectiveTier,
               uint64_t now, Config config)
    : config_(config),
      generation_(generation),
      requestedTier_(std::move(requestedTier)),
      effectiveTier_(std::move(effectiveTier)),
      state_(stable(effectiveTier_)),
      since_(now),
      retryAt_(saturatingAdd(now, config_.retryHoldMs)) {}

State Policy::stable(const std::string& track) {
  if (track == "big") return State::Big;
  if (track == "weak") return State::Weak;
  return State::Inactive;
}

Actions Policy::reset(uint64_t generation, const std::string& requestedTier,
                      const std::string& effectiveTier, uint64_t now) {
  // Must come before the fields change, so that an Apply for an aborted switch still names the
  // tier that was in effect. idCounter_ is not reset, so replies to earlier ids match nothing
  // later.
  Actions actions = invalidateChecks();
  generation_ = generation;
  requestedTier_ = requestedTier;
  effectiveTier_ = effectiveTier;
  state_ = stable(effectiveTier_);
  since_ = now;
  lastSample_.reset();
  goodSince_.reset();
  trialExtensionMs_ = 0;
  retryAt_ = saturatingAdd(now, config_.retryHoldMs);
  fastProbe_ = false;
  return actions;
}

Actions Policy::resetPath(uint64_t generation, const std::string& requestedTier,
                          const std::string& effectiveTier, uint64_t now) {
  return reset(generation, requestedTier, effectiveTier, now);
}

Actions Policy::invalidateChecks() {
  badCount_ = 0;
  passCount_ = 0;
  Actions actions;
  if (probe_) actions.push_back(simple(Action::Kind::CancelProbe, probe_->id));
  if (transition_) {
    actions.push_back(simple(Action::Kind::Finish, transition_->id));
    actions.push_back(simple(Action::Kind::Apply, 0, effectiveTier_));
  }
  // The state falls back only when something was cancelled; a running trial has neither probe nor
  // transition and is left alone here.
  if (!actions.empty()) state_ = stable(effectiveTier_);
  probe_.reset();
  transition_.reset();
  return actions;
}

uint64_t Policy::nextId() {
  // Wrapping would reuse ids, and a late reply could then match a newer probe or switch.
  if (idCounter_ == std::numeric_limits<uint64_t>::max()) {
    throw std::overflow_error("weak transition ID exhausted");
  }
  return ++idCounter_;
}

// effectiveTier_ stays as it is until freshFrame confirms the new track. The deadline allows two
// round trips plus 1 s: an RTT of 300 gives 1600 ms, or minTransitionMs if that is longer.
Action Policy::switchTo(const std::string& track, Reason reason, uint64_t now, uint64_t rttMs) {
  const uint64_t id = nextId();
  const uint64_t twice =
      rttMs > std::numeric_limits<uint64_t>::max() / 2 ? std::numeric_limits<uint64_t>::max()
                                                       : rttMs * 2;
  const uint64_t span = std::max(saturatingAdd(twice, 1000), config_.minTransitionMs);
  const uint64_t deadline = saturatingAdd(now, span);
  transition_ = Transition{id, track, deadline};
  state_ = track == "weak" ? State::ToWeak : State::ToBig;
  badCount_ = 0;
  passCount_ = 0;
  goodSince_.reset();
  Action a = simple(Action::Kind::Switch, id, track);
  a.reason = reason;
  a.deadlineMs = deadline;
  return a;
}

Actions Policy::observe(const Sample& sample) {
  if (sample.generation != generation_) return {};
  if (lastSample_) {
    // Duplicate, older and too closely spaced samples are dropped without moving lastSample_, so
    // the spacing is measured from the last accepted one.
    if (sample.sequence <= lastSample_->sequence || sample.at <= lastSample_->at ||
        sample.at - lastSample_->at < config_.minSampleGapMs) {
      return {};
    }
    // The counts stand for unbroken runs, which a long silence ends.
    if (sample.at - lastSample_->at > config_.maxSampleGapMs) {
      badCount_ = 0;
      passCount_ = 0;
      goodSince_.reset();
    }
  }
  lastSample_ = LastSample{sample.sequence, sample.at};

  if (config_.enabled && downgradeAllowed_ && requestedTier_ == "big" && sample.eligible) {
    // Deadlines go first: if one has expired, its actions are returned and this sample does not
    // steer.
    Actions due = tick(generation_, sample.at);
    if (!due.empty()) return due;
    return steer(sample);
  }
  // An ineligible sample or a policy that is switched off aborts a probe or switch, and also ends
  // a trial by settling on the tier in effect.
  Actions actions = invalidateChecks();
  goodSince_.reset();
  state_ = stable(effectiveTier_);
  return actions;
}

Actions Policy::steer(const Sample& sample) {
  const uint64_t at = sample.at;
  switch (state_) {
    case State::Big:
      if (at < since_ || at - since_ < config_.bigDwellMs) return {};
      // One sample that is not bad starts the count again, so the bad ones must be consecutive.
      badCount_ = isBad(sample) ? badCount_ + 1 : 0;
      if (badCount_ >= config_.badSamplesForWeak) {
        return {switchTo("weak", sample.networkStalled ? Reason::Stalled : Reason::Downlink, at,
                         sample.rttMs)};
      }
      return {};
    case State::Weak: {
      if (!isGood(sample)) {
        passCount_ = 0;
        return {};
      }
      if (!upgradeAllowed_ || at < retryAt_) return {};
      const uint64_t id = nextId();
      const uint64_t timeout = fastProbe_ ? config_.fastProbeTimeoutMs : kSlowProbeTimeoutMs;
      // Set when the probe starts, so the hold-off runs from the start of one probe to the next,
      // not from its result.
      retryAt_ = saturatingAdd(at, config_.retryHoldMs);
      probe_ = Probe{id, saturatingAdd(at, timeout)};
      state_ = State::Probing;
      Action a = simple(Action::Kind::Probe, id);
      a.deadlineMs = probe_->deadline;
      return {a};
    }
    case State::Probing: {
      // One sample that is not good cancels the probe and loses the passes collected so far.
      if (isGood(sample)) return {};
      Actions actions = invalidateChecks();
      passCount_ = 0;
      retryAt_ = std::max(retryAt_, at);
      return actions;
    }
    case State::TryingBig:
      // Three outcomes: good samples extend the confirming run, indifferent ones restart it
      // without failing the trial, and bad playback, a limited decoder or a stall goes back to
      // weak at once.
      if (!sample.playbackBad && !sample.decoderLimited && !sample.networkStalled) {
        if (isGood(sample)) {
          if (!goodSince_) goodSince_ = at;
          if (at >= *goodSince_ && at - *goodSince_ >= config_.trialConfirmMs) state_ = State::Big;
        } else {
          goodSince_.reset();
        }
        return {};
      }
      passCount_ = 0;
      retryAt_ = std::max(retryAt_, at);
      return {switchTo("weak", Reason::TrialFailed, at, sample.rttMs)};
    case State::Inactive:
    case State::ToWeak:
    case State::ToBig:
      return {};
  }
  return {};
}

Actions Policy::tick(uint64_t generation, uint64_t now) {
  if (generation != generation_) return {};
  // The new track showed no frame in time, so the switch is closed and the tier still in effect is
  // applied again. The dwell and retry times start afresh.
  if (transition_ && transition_->deadline <= now) {
    const uint64_t id = transition_->id;
    transition_.reset();
    state_ = stable(effectiveTier_);
    since_ = now;
    badCount_ = 0;
    passCount_ = 0;
    retryAt_ = saturatingAdd(now, config_.retryHoldMs);
    return {simple(Action::Kind::Finish, id), simple(Action::Kind::Apply, 0, effectiveTier_)};
  }
  if (probe_ && probe_->deadline <= now) {
    const uint64_t id = probe_->id;
    probe_.reset();
    state_ = State::Weak;
    passCount_ = 0;
    retryAt_ = std::max(retryAt_, now);
    return {simple(Action::Kind::CancelProbe, id)};
  }
  if (state_ == State::TryingBig && now >= since_ &&
      now - since_ >= saturatingAdd(config_.trialTimeoutMs, trialExtensionMs_)) {
    passCount_ = 0;
    retryAt_ = std::max(retryAt_, now);
    // No RTT is known here; 0 leaves the deadline at 1000 ms or minTransitionMs, whichever is
    // longer.
    return {switchTo("weak", Reason::TrialTimedOut, now, 0)};
  }
  return {};
}

Actions Policy::probeResult(uint64_t generation, uint64_t id, ProbeOutcome outcome,
                            uint64_t validUntil, uint64_t now, uint64_t rttMs) {
  if (generation != generation_ || state_ != State::Probing || !probe_ || probe_->id != id) {
    return {};
  }
  // A result that arrives at or after the deadline counts as a timeout, even if the probe passed.
  if (now >= probe_->deadline) return tick(generation, now);
  probe_.reset();
  state_ = State::Weak;
  if (outcome == ProbeOutcome::Passed && now < validUntil) {
    ++passCount_;
    // Passes add up over successive probes, each waiting for retryAt_. With two required, the
    // first returns to Weak with no action and the second starts the switch.
    if (passCount_ >= config_.probePassesForBig) {
      return {switchTo("big", Reason::ProbePassed, now, rttMs)};
    }
    return {};
  }
  passCount_ = 0;
  retryAt_ = std::max(retryAt_, now);
  return {};
}

bool Policy::freshFrame(uint64_t generation, uint64_t id, const std::string& track,
                        uint64_t now) {
  // A frame at the deadline itself is late, which agrees with tick, where a deadline equal to now
  // has expired.
  if (generation != generation_ || !transition_ || transition_->id != id ||
      transition_->track != track || now >= transition_->deadline) {
    return false;
  }
  transition_.reset();
  effectiveTier_ = track;
  since_ = now;
  badCount_ = 0;
  passCount_ = 0;
  goodSince_.reset();
  trialExtensionMs_ = 0;
  // Big is only on trial at first, and steer or tick can still send it back; weak is settled at
  // once.
  state_ = track == "big" ? State::TryingBig : stable(track);
  retryAt_ = saturatingAdd(now, config_.retryHoldMs);
  return true;
}

void Policy::trialTelemetryPending(uint64_t generation, uint64_t now, bool pending) {
  if (generation != generation_ || state_ != State::TryingBig) return;
  // Cleared whether or not telemetry is pending, so the confirming run starts over either way.
  goodSince_.reset();
  if (!pending) return;
  const uint64_t elapsed = now > since_ ? now - since_ : 0;
  if (elapsed < saturatingAdd(config_.trialTimeoutMs, trialExtensionMs_)) {
    // The extension is the largest elapsed time seen while pending, not a sum: reports at 1000 and
    // 2000 ms into the trial extend it by 2000, and 3000 is the cap. An expired trial is not
    // revived.
    trialExtensionMs_ = std::max(trialExtensionMs_, std::min(elapsed, kMaxTrialExtensionMs));
  }
}

}  // namespace corvane::weaknet
