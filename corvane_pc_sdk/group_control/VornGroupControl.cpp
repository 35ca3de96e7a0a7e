/*
 * Runs group control over Vorn: it keeps a leg for each member pad and one extra data-room leg
 * that belongs to the current master. start and setMaster drop the old room leg and then set
 * stream tiers, open the new room, refresh readiness and arm the beats, which repeat the room
 * check and the refresh. Heartbeats and broadcasts go out only while the running group, its room
 * and the expected selection name the same master. State is guarded by mutex_, which the methods
 * take themselves, so it must not be held when calling them, except where a helper says so.
 */
#include "group_control/VornGroupControl.h"

#include <json/json.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>

#include "client/vorn/VornRtcClient.h"
#include "core/engine/Log.h"
#include "core/engine/Timer.h"
#include "core/engine/utils.h"
#include "corvane/GroupControl.h"
#include "vorn/VornAccessInfo.h"

namespace corvane {
namespace {

// The limit is inclusive: a report received at 100000 still counts at 115000 and no longer at
// 115001.
constexpr int64_t kReportFreshMs = 15000;

// A steady clock, so a change of the system time cannot make reports look old or fresh. The
// receivedAtMs stamps it is compared with must use the same clock.
int64_t steadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The payload is embedded as text, so the receiver has to parse twice.
std::string sdkEnvelope(const Json::Value& payload) {
  Json::Value envelope(Json::objectValue);
  envelope["content"] = utils::toJsonString(payload);
  envelope["touchType"] = "eventSdk";
  return utils::toJsonString(envelope);
}

bool legOpen(const std::shared_ptr<VornRtcClient>& leg) { return leg && leg->dataChannelOpen(); }

}  // namespace

VornGroupControl::VornGroupControl(GroupControl* owner) : owner_(owner ? owner : GroupControl::instance()) {}

VornGroupControl::~VornGroupControl() { stop(false); }

// The set is sorted, so the same members give the same hash in whatever order they were selected.
// The line feed keeps names apart: {"ab", "c"} and {"a", "bc"} hash differently. Reports are
// matched against this value, so a change of the format would stop them from matching.
std::string VornGroupControl::membersHash(const std::set<std::string>& members) {
  std::string text;
  for (const auto& member : members) text += member + "\n";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  // Two hex digits and the terminating zero.
  char two[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

// ---- members ----

void VornGroupControl::setMembers(const std::unordered_map<std::string, Member>& members) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Merges: members not named in the argument stay.
  for (const auto& [pad, member] : members) members_[pad] = member;
}

void VornGroupControl::registerDetail(const std::string& pad, const std::weak_ptr<VornRtcClient>& leg,
                                      const std::string& accessInfo) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Creates the entry when the pad is new. The access info is replaced even when the leg stays.
  Member& member = members_[pad];
  if (member.leg.expired()) member.leg = leg;  // a live leg stays
  member.accessInfo = accessInfo;
}

std::string VornGroupControl::master() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return masterPad_;
}

// Null for an unknown pad as well as for one whose leg is gone.
std::shared_ptr<VornRtcClient> VornGroupControl::clientOf(const std::string& pad) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = members_.find(pad);
  return found == members_.end() ? nullptr : found->second.leg.lock();
}

bool VornGroupControl::started() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return started_;
}

std::shared_ptr<VornRtcClient> VornGroupControl::roomLeg() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return roomLeg_;
}

// ---- start, master moves, stop ----

// Under mutex_: the old data-room leg is handed back to be stopped outside it.
std::shared_ptr<VornRtcClient> VornGroupControl::moveTo(const std::string& master) {
  auto old = std::move(roomLeg_);
  roomLeg_.reset();
  // With no room master, alignedLocked fails until ensureGroupRoom has made the new leg, so no
  // input goes out for the old master.
  roomMasterPad_.clear();
  roomId_.clear();
  masterPad_ = master;
  return old;
}

void VornGroupControl::afterMove() {
  applyTiers();
  ensureGroupRoom();
  refresh(true);
  armFastBeat();
}

void VornGroupControl::start(const std::string& master) {
  std::shared_ptr<VornRtcClient> old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Once retired, the group cannot be started again; starting with the current master is a
    // no-op.
    if (retired_ || (started_ && masterPad_ == master)) return;
    old = moveTo(master);
    started_ = true;
  }
  if (old) old->stop();
  afterMove();
  std::lock_guard<std::mutex> lock(mutex_);
  // The lock was free during afterMove, so a stop may have come in between; the check keeps it
  // from leaving a timer behind. A start with another master while running keeps the slow beat it
  // has.
  if (started_ && slowBeatTask_ == 0) slowBeatTask_ = beatTask(5000, 5000);
  info("VornGroupControl started master={}", master);
}

void VornGroupControl::setMaster(const std::string& master) {
  std::shared_ptr<VornRtcClient> old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_ || master == masterPad_) return;
    old = moveTo(master);
  }
  if (old) old->stop();
  afterMove();
  info("VornGroupControl master -> {}", master);
}

// retire is sticky: a later stop(false) does not undo it. After a plain stop, start works again.
void VornGroupControl::stop(bool retire) {
  std::shared_ptr<VornRtcClient> old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    retired_ = retired_ || retire;
    // Task id 0 stands for no task.
    for (int* task : {&slowBeatTask_, &fastBeatTask_, &fastBeatStopTask_}) {
      if (*task) Timer::instance()->removeTask(*task);
      *task = 0;
    }
    started_ = false;
    old = std::move(roomLeg_);
    roomLeg_.reset();
    roomId_.clear();
    roomMasterPad_.clear();
  }
  if (old) old->stop();
  info("VornGroupControl stopped");
}

void VornGroupControl::applyTiers() {
  std::string master;
  std::vector<std::pair<std::string, std::shared_ptr<VornRtcClient>>> legs;
  {
    // The legs are collected under the lock and called after it. With master A and members A, B,
    // C, A gets "big" and the others "small".
    std::lock_guard<std::mutex> lock(mutex_);
    master = masterPad_;
    for (const auto& [pad, member] : members_)
      if (auto leg = member.leg.lock()) legs.emplace_back(pad, std::move(leg));
  }
  for (auto& [pad, leg] : legs) leg->setStreamTier(pad == master ? "big" : "small");
}

// ---- beats ----

// Under mutex_.
int VornGroupControl::beatTask(int delayMs, int repeatMs) {
  // The timer holds only a weak pointer, so a pending beat does not keep the object alive.
  std::weak_ptr<VornGroupControl> weak = weak_from_this();
  return Timer::instance()->addTask(
      delayMs,
      [weak] {
        if (auto self = weak.lock()) {
          self->ensureGroupRoom();
          self->refresh(true);
        }
      },
      repeatMs);
}

// After a move, beats come every second for 15 seconds, next to the slow beat every 5 seconds.
// Both tasks are replaced together; an old stop task left in place would cut the new burst short.
void VornGroupControl::armFastBeat() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!started_) return;
  for (int* task : {&fastBeatTask_, &fastBeatStopTask_})
    if (*task) Timer::instance()->removeTask(*task);
  fastBeatTask_ = beatTask(1000, 1000);
  std::weak_ptr<VornGroupControl> weak = weak_from_this();
  fastBeatStopTask_ = Timer::instance()->addTask(
      15000,
      [weak] {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard<std::mutex> lock(self->mutex_);
        if (self->fastBeatTask_) Timer::instance()->removeTask(self->fastBeatTask_);
        self->fastBeatTask_ = 0;
        self->fastBeatStopTask_ = 0;
      },
      0);
}

void VornGroupControl::refresh(bool heartbeat) { owner_->refreshVornReadiness(heartbeat); }

void VornGroupControl::ensureGroupRoom() {
  std::shared_ptr<VornRtcClient> old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_ || masterPad_.empty()) return;
    // This runs on each beat, so a working leg of the current master ends it here, while one that
    // has shut down is replaced.
    if (roomLeg_ && roomMasterPad_ == masterPad_ && !roomLeg_->shutDown()) return;
    auto found = members_.find(masterPad_);
    if (found == members_.end()) return;
    VornAccessInfo parsed;
    // Unreadable access info just ends this try; a later beat tries again with what is registered
    // by then.
    if (!parsed.parseFromBase64(found->second.accessInfo)) return;
    // A room id equal to the master's pad code is not a separate data room, so none is opened.
    if (parsed.room_id == masterPad_) {
      error("VornGroupControl requires an independent data room master={}", masterPad_);
      return;
    }
    old = std::move(roomLeg_);
    PhoneConfig config;
    config.padCode = masterPad_;
    roomLeg_ = std::make_shared<VornRtcClient>(config, true);
    roomLeg_->initCallbackContext();
    roomMasterPad_ = masterPad_;
    roomId_ = parsed.room_id;
    roomLeg_->start("", "", "", "", found->second.accessInfo, "", "");
    info("VornGroupControl data room master={} room={}", masterPad_, roomId_);
  }
  if (old) old->stop();
}

// ---- the selection, readiness and input ----

void VornGroupControl::setExpectedMembers(const std::string& master, const std::vector<std::string>& list,
                                          bool exactRosterRequired) {
  std::set<std::string> members(list.begin(), list.end());
  // The master is not a receiver of its own input. With master A, the list A, B, B, C leaves {B,
  // C}.
  members.erase(master);
  const std::string hash = membersHash(members);
  // Members and hash change under one lock, so readers never pair a set with the hash of another.
  std::lock_guard<std::mutex> lock(mutex_);
  expectedMasterPad_ = master;
  expectedMembers_ = std::move(members);
  expectedMembersHash_ = hash;
  exactRosterRequired_ = exactRosterRequired;
}

// Needs mutex_. If the master has moved to B while the selection still names A, this is false
// until setExpectedMembers catches up.
bool VornGroupControl::alignedLocked() const {
  return started_ && roomMasterPad_ == masterPad_ && expectedMasterPad_ == masterPad_;
}

void VornGroupControl::sendHeartbeat() {
  std::shared_ptr<VornRtcClient> leg;
  std::string roomId, hash;
  std::set<std::string> members;
  bool exact = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!alignedLocked()) return;
    leg = roomLeg_;
    roomId = roomId_;
    hash = expectedMembersHash_;
    members = expectedMembers_;
    exact = exactRosterRequired_;
  }
  if (!legOpen(leg)) return;
  Json::Value payload(Json::objectValue);
  payload["roomId"] = roomId;
  payload["type"] = "groupHeartbeat";
  const std::string envelope = sdkEnvelope(payload);
  const bool scoped = leg->supportsScopedGroupInput();
  const bool selected = leg->sendGroupSelection(hash, members);
  // A scoped leg gets the heartbeat only after the selection was sent. Any other leg gets it as a
  // plain room broadcast, but not when an exact roster is required.
  if (scoped) {
    if (selected) leg->sendScopedGroupInput(envelope, hash);
  } else if (!exact) {
    leg->sendRoomBroadcastDirect(envelope);
  }
}

VornGroupControl::Readiness VornGroupControl::readiness() const {
  std::shared_ptr<VornRtcClient> leg;
  std::set<std::string> expected;
  std::string hash;
  bool exact;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    expected = expectedMembers_;
    hash = expectedMembersHash_;
    exact = exactRosterRequired_;
    // When not aligned the leg stays null, and readinessOf then lists all expected members as
    // missing.
    if (alignedLocked()) leg = roomLeg_;
  }
  return readinessOf(leg, expected, hash, exact);
}

VornGroupControl::Readiness VornGroupControl::readinessOf(const std::shared_ptr<VornRtcClient>& leg,
                                                          const std::set<std::string>& expected,
                                                          const std::string& hash, bool exact) const {
  Readiness result;
  result.expected = static_cast<uint32_t>(expected.size());
  if (!legOpen(leg)) {
    result.missing.assign(expected.begin(), expected.end());
    return result;
  }
  const int64_t now = steadyMs();
  const auto roster = leg->groupRoster();
  // A roster takes precedence over a bare count, because it names the members. Expecting {B, C}
  // with a roster of {B, D} gives one receiver, C missing and not ready; D is ignored.
  if (!roster.revision.empty()) {
    if (now - roster.receivedAtMs <= kReportFreshMs) {
      result.selectionApplied = roster.revision == hash;
      for (const auto& member : expected) {
        if (roster.members.count(member)) {
          ++result.receivers;
        } else {
          result.missing.push_back(member);
        }
      }
    } else {
      // A roster that old confirms nobody.
      result.missing.assign(expected.begin(), expected.end());
    }
    result.ready = result.receivers == result.expected;
    return result;
  }
  const auto count = leg->groupReadiness();
  if (count.receivedAtMs > 0 && now - count.receivedAtMs <= kReportFreshMs) {
    // A count names no one: who is missing stays unknown.
    result.receivers = std::min<uint32_t>(result.expected, count.count);
    // The raw count must match, not the capped one: 5 reported for 3 expected shows 3 receivers
    // but is not ready. An exact roster can't be proved by a count, so it is not ready either.
    result.ready = !exact && result.expected != 0 && count.count == result.expected && count.membersHash == hash;
  } else {
    // No report yet: nobody has confirmed.
    result.missing.assign(expected.begin(), expected.end());
  }
  return result;
}

bool VornGroupControl::broadcast(const std::string& input, bool admitted) {
  std::shared_ptr<VornRtcClient> leg;
  std::set<std::string> expected;
  std::string hash;
  bool exact;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!alignedLocked()) return false;
    leg = roomLeg_;
    expected = expectedMembers_;
    hash = expectedMembersHash_;
    exact = exactRosterRequired_;
  }
  if (!legOpen(leg)) return false;
  if (leg->supportsScopedGroupInput()) {
    // admitted skips only the readiness check, and only on a scoped leg; alignment and an open
    // channel are still needed.
    if (!admitted && !readinessOf(leg, expected, hash, exact).ready) return false;
    return leg->sendScopedGroupInput(input, hash);
  }
  if (exact || !readinessOf(leg, expected, hash, exact).ready) return false;
  return leg->sendRoomBroadcastDirect(input);
}

void VornGroupControl::sendInputTo(const std::string& master, const std::string& target, const std::string& input) {
  std::shared_ptr<VornRtcClient> leg;
  std::string hash;
  std::set<std::string> expected;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The input is dropped if the master has changed since it was made or the target is not in the
    // current selection.
    if (!started_ || master != masterPad_ || expectedMasterPad_ != master || !expectedMembers_.count(target)) return;
    if (roomMasterPad_ == master) leg = roomLeg_;
    hash = expectedMembersHash_;
    expected = expectedMembers_;
  }
  // The room leg is tried first; if it is absent, not scoped or fails to send, the input goes over
  // the target's own leg.
  if (leg && leg->supportsScopedGroupInput() && leg->sendScopedGroupInputTo(target, input, hash, expected)) return;
  sendTo(target, input);
}

void VornGroupControl::sendTo(const std::string& pad, const std::string& message) {
  std::shared_ptr<VornRtcClient> leg;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = members_.find(pad);
    if (found == members_.end()) return;
    // The strong pointer keeps the leg alive through the send. For an unknown pad or a leg that is
    // gone the message is dropped.
    leg = found->second.leg.lock();
  }
  if (leg) leg->sendRoomBroadcastDirect(message);
}

}  // namespace corvane
