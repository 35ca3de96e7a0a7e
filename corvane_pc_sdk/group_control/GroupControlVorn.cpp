// The stream-type-4 part of group control: the Vorn group the batch preview
// registers, the master and its followers, readiness and the group input.
#include "corvane/GroupControl.h"

#include <algorithm>

#include "client/vorn/VornRtcClient.h"
#include "core/engine/Log.h"
#include "core/engine/Timer.h"
#include "group_control/GroupThread.h"
#include "group_control/VornGroupControl.h"

namespace corvane {

// Returns a copy taken under the lock, so a caller can compare or pass it on while another thread
// changes the master. The answer may be out of date by then, which is why delayed tasks ask again.
std::string GroupControl::currentMaster() {
  std::lock_guard<std::mutex> lock(masterMutex_);
  return masterPad_;
}

// Runs the task on the timer thread, provided the Lifetime still exists and is alive. Its mutex
// stays held during the task, so code that clears alive under that mutex waits for a running task
// to end. Tasks here should be short and must not take the same mutex again.
void GroupControl::afterDelay(int delayMs, std::function<void()> task) {
  std::weak_ptr<Lifetime> weak = lifetime_;
  Timer::instance()->addTask(
      delayMs,
      [weak, task = std::move(task)] {
        auto lifetime = weak.lock();
        if (!lifetime) return;
        std::lock_guard<std::mutex> lock(lifetime->mutex);
        if (lifetime->alive) task();
      },
      0);
}

// The timer thread only posts; the task itself runs on the group thread and may use fields without
// a lock, such as vornFollowers_.
void GroupControl::postAfter(int delayMs, std::function<void()> task) {
  afterDelay(delayMs, [this, task = std::move(task)] { post(task); });
}

// ---- registration ----

std::shared_ptr<VornGroupControl> GroupControl::vornGroupControl() const {
  return std::atomic_load(&registeredVornGroup_);
}

// Registration may come before or after the sync starts. The zero-delay task starts the group if a
// sync with a master is already running, and otherwise activateVornGroup does so later.
void GroupControl::registerVornGroupControl(const std::shared_ptr<VornGroupControl>& group) {
  std::atomic_store(&registeredVornGroup_, group);
  afterDelay(0, [this] { ensureVornGroupActive(); });
}

void GroupControl::unregisterVornGroupControl(const std::shared_ptr<VornGroupControl>& group) {
  auto expected = group;
  // Clears the slot only if it still holds this group, so a late unregister cannot remove a newer
  // one. The passed group is retired in both cases.
  std::atomic_compare_exchange_strong(&registeredVornGroup_, &expected, std::shared_ptr<VornGroupControl>());
  if (group) group->retire();
}

void GroupControl::registerVornMember(const std::string& pad, std::shared_ptr<VornRtcClient> leg,
                                      const std::string& accessInfo) {
  // A queued registration holds the leg weakly, so waiting in the queue does not prolong its life.
  // The group is looked up when the task runs, not at the call.
  std::weak_ptr<VornRtcClient> weak = leg;
  post([this, pad, weak, accessInfo] {
    if (auto group = vornGroupControl()) group->registerDetail(pad, weak, accessInfo);
  });
}

// Timer thread.
void GroupControl::ensureVornGroupActive() {
  const std::string master = currentMaster();
  auto group = vornGroupControl();
  if (!group || !active_.load() || master.empty()) return;
  // A group that is already started is only pointed at the new master; start is kept for one that
  // is not running.
  if (group->started()) {
    group->setMaster(master);
  } else {
    group->start(master);
  }
}

// ---- the common operations' stream-type-4 branches ----

void GroupControl::activateVornGroup() {
  afterDelay(0, [this] { ensureVornGroupActive(); });
}

// Raising the generation first makes join resends that are still waiting give up. The release
// needs the old master passed in, as the current one may already be cleared.
void GroupControl::leaveVornGroup(const std::string& oldMaster) {
  ++vornGeneration_;
  if (auto group = vornGroupControl()) group->stop();
  if (!oldMaster.empty()) requestVornGroupMembership(oldMaster, config_.podIdList, false);
}

void GroupControl::retargetVornGroup(const std::string& padCode) {
  if (!padCode.empty()) {
    afterDelay(0, [this] { ensureVornGroupActive(); });
    return;
  }
  // The group is fixed at the time of the call and held weakly: the delayed stop hits that one and
  // not a group registered in the meantime, and does nothing if it is gone.
  std::weak_ptr<VornGroupControl> weak = vornGroupControl();
  afterDelay(0, [weak] {
    if (auto group = weak.lock()) group->stop();
  });
}

void GroupControl::broadcastToVornGroup(const std::string& message) {
  auto group = vornGroupControl();
  if (!group) {
    warn("GroupControl::sendRoomMessage dropped: vorn group control not registered");
    return;
  }
  group->broadcast(message, false);
}

void GroupControl::sendToVornMember(const std::string& padCode, const std::string& message) {
  if (auto group = vornGroupControl()) group->sendTo(padCode, message);
}

std::vector<std::string> GroupControl::vornMissingMembers() {
  std::lock_guard<std::mutex> lock(vornMutex_);
  return vornMissingList_;
}

// ---- master switch, exit, removal ----

void GroupControl::switchEventSyncMaster(const std::string& master, const std::vector<std::string>& followers) {
  post([this, master, followers] { switchEventSyncMasterImpl(master, followers); });
}

// For stream type 4 this resets the readiness state, makes the new master current, asks for its
// followers and plans the later checks. Other types only change the master. A pad that was removed
// as a follower cannot become master.
void GroupControl::switchEventSyncMasterImpl(const std::string& master, const std::vector<std::string>& list) {
  if (streamType.load() != 4) {
    setEventSyncMaster(master);
    return;
  }
  if (!active_.load() || master.empty() || vornRemovedFollowers_.count(master)) return;
  const std::string oldMaster = currentMaster();
  std::vector<std::string> followers;
  // Drops empty, duplicate and removed pads and the master itself. With master A, the list B, A,
  // empty, C, B becomes B, C, and two members are expected.
  for (const auto& pad : list)
    if (!pad.empty() && pad != master && !vornRemovedFollowers_.count(pad)) followers.push_back(pad);
  std::sort(followers.begin(), followers.end());
  followers.erase(std::unique(followers.begin(), followers.end()), followers.end());
  vornFollowers_ = followers;
  vornReady = false;
  // A master without followers has nobody to wait for, so its input is admitted at once.
  vornAdmissionComplete = followers.empty();
  vornAdmissionWindowClosed = false;
  vornReceivers = 0;
  vornExpectedMembers = static_cast<int32_t>(followers.size());
  {
    std::lock_guard<std::mutex> lock(vornMutex_);
    vornMissingList_ = followers;
  }
  if (auto group = vornGroupControl()) group->setExpectedMembers(master, followers, !vornRemovedFollowers_.empty());
  // Marks everything asked for earlier as outdated: admission checks and join resends compare the
  // generation they captured with this one.
  const uint64_t generation = ++vornGeneration_;
  vornNextMissingRequest_ = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // Has to come before the join request, which is dropped unless its master equals
  // currentMaster().
  setEventSyncMaster(master);
  notifyEventSyncState();
  if (!followers.empty()) requestVornGroupMembership(master, followers, true);
  for (int delay : {15000, 35000})
    postAfter(delay, [this, master, generation, delay] { vornAdmissionCheck(master, generation, delay); });
  if (!oldMaster.empty() && oldMaster != master) {
    // The old group is released five seconds later, and not at all if the old master has been
    // chosen again by then. The unfiltered list is used because the new master may have been a
    // follower of the old one.
    postAfter(5000, [this, oldMaster, list] {
      if (currentMaster() != oldMaster) requestVornGroupMembership(oldMaster, list, false);
    });
  }
}

// Runs 15 and 35 seconds after a switch and does nothing if the master, generation or stream type
// has changed since. The first run ends the waiting: input is admitted even if followers are
// missing, and followers may be removed from then on. Both runs then deal with a group that is not
// ready.
void GroupControl::vornAdmissionCheck(const std::string& master, uint64_t generation, int delayMs) {
  if (vornGeneration_ != generation || !active_.load() || streamType.load() != 4 || currentMaster() != master) return;
  if (delayMs == 15000) {
    vornAdmissionWindowClosed = true;
    vornAdmissionComplete = true;
    notifyEventSyncState();
  }
  if (vornFollowers_.empty() || vornReady.load()) return;
  auto group = vornGroupControl();
  // Once the selection is applied, the refresh knows which members are missing and asks for just
  // those. Before that, the whole follower list is requested again.
  if (group && group->readiness().selectionApplied) {
    refreshVornReadinessImpl(false);
    return;
  }
  info("Vorn group retrying incomplete admission master={}", master);
  requestVornGroupMembership(master, vornFollowers_, true);
}

void GroupControl::exitEventSyncMaster(const std::vector<std::string>& pads) {
  post([this, pads] { exitEventSyncMasterImpl(pads); });
}

void GroupControl::exitEventSyncMasterImpl(const std::vector<std::string>& pads) {
  if (streamType.load() != 4) {
    setEventSyncMaster("");
    return;
  }
  // Stops waiting join resends from bringing followers back into the group that is being released
  // below.
  ++vornGeneration_;
  const std::string oldMaster = currentMaster();
  setEventSyncMaster("");
  notifyEventSyncState();
  if (!oldMaster.empty()) requestVornGroupMembership(oldMaster, pads, false);
}

void GroupControl::removeVornFollower(const std::string& master, const std::string& pad) {
  post([this, master, pad] { removeVornFollowerImpl(master, pad); });
}

// Acts only after the admission window has closed, for the current master and a pad that is still
// a follower. A repeated call finds no such follower and returns.
void GroupControl::removeVornFollowerImpl(const std::string& master, const std::string& pad) {
  if (!active_.load() || streamType.load() != 4 || !vornAdmissionWindowClosed.load() || currentMaster() != master)
    return;
  auto found = std::find(vornFollowers_.begin(), vornFollowers_.end(), pad);
  if (found == vornFollowers_.end()) return;
  vornFollowers_.erase(found);
  // Keeps the pad out for good measure of later steps: join resends and the next master switch
  // both filter against this set.
  vornRemovedFollowers_.insert(pad);
  selectedPods_.erase(pad);
  vornExpectedMembers = static_cast<int32_t>(vornFollowers_.size());
  {
    std::lock_guard<std::mutex> lock(vornMutex_);
    vornMissingList_.erase(std::remove(vornMissingList_.begin(), vornMissingList_.end(), pad), vornMissingList_.end());
  }
  if (auto group = vornGroupControl()) {
    group->setExpectedMembers(master, vornFollowers_, true);
    group->sendHeartbeat();
  }
  requestVornGroupMembership(master, {pad}, false);
  notifyEventSyncState();
  post([this] { refreshVornReadinessImpl(false); });
}

// ---- readiness and input ----

void GroupControl::refreshVornReadiness(bool heartbeat) {
  post([this, heartbeat] { refreshVornReadinessImpl(heartbeat); });
}

// Compares the group's readiness with the stored values and notifies only when ready, the receiver
// count or the missing list differs, so frequent calls do not flood the callback.
void GroupControl::refreshVornReadinessImpl(bool heartbeat) {
  const std::string master = currentMaster();
  auto group = vornGroupControl();
  if (!active_.load() || streamType.load() != 4 || master.empty() || !group) return;
  if (heartbeat) group->sendHeartbeat();
  const auto r = group->readiness();
  const bool oldReady = vornReady.exchange(r.ready);
  const int32_t oldReceivers = vornReceivers.exchange(static_cast<int32_t>(r.receivers));
  // Set but not cleared here: if a member drops out later, input stays admitted until the next
  // master switch resets the flag.
  if (r.ready) vornAdmissionComplete = true;
  bool changed;
  {
    std::lock_guard<std::mutex> lock(vornMutex_);
    changed = vornMissingList_ != r.missing;
    if (changed) vornMissingList_ = r.missing;
  }
  changed = changed || oldReady != r.ready || oldReceivers != static_cast<int32_t>(r.receivers);
  if (changed) {
    info("Vorn group input readiness ready={} receivers={}/{}", r.ready, r.receivers, r.expected);
    notifyEventSyncState();
  }
  const auto now = std::chrono::steady_clock::now();
  // Limits repeated requests. A switch at second 0 allows the first one from second 15; if it goes
  // out at second 20, the next can follow from second 50.
  if (r.selectionApplied && !r.missing.empty() && now >= vornNextMissingRequest_) {
    vornNextMissingRequest_ = now + std::chrono::seconds(30);
    requestVornGroupMembership(master, r.missing, true);
  }
}

void GroupControl::sendVornGroupInput(std::weak_ptr<VornRtcClient> leg, const std::string& input) {
  post([this, leg, input] { sendVornGroupInputImpl(leg, input); });
}

// Accepts input only from the current master's leg with an open data channel, while the sync is
// active and not paused. Other input is dropped, not queued.
void GroupControl::sendVornGroupInputImpl(const std::weak_ptr<VornRtcClient>& weak, const std::string& input) {
  auto leg = weak.lock();
  if (!leg || !active_.load() || paused_.load() || streamType.load() != 4 || leg->padCode() != currentMaster() ||
      !leg->dataChannelOpen())
    return;
  const bool admitted = vornAdmissionComplete.load();
  if (auto group = vornGroupControl()) {
    const bool sent = group->broadcast(input, admitted);
    // Before admission the master acts on the input only if the broadcast reported it as sent, so
    // it does not run ahead of its followers. After admission it acts in either case.
    if (admitted || sent) leg->sendPrimaryGroupInput(input);
  } else if (admitted) {
    leg->sendPrimaryGroupInput(input);
  }
}

void GroupControl::sendVornTargetInput(std::weak_ptr<VornRtcClient> leg, const std::string& pad,
                                       const std::string& input) {
  post([this, leg, pad, input] { sendVornTargetInputImpl(leg, pad, input); });
}

void GroupControl::sendVornTargetInputImpl(const std::weak_ptr<VornRtcClient>& weak, const std::string& pad,
                                           const std::string& input) {
  const std::string master = currentMaster();
  if (!active_.load() || streamType.load() != 4 || master.empty()) return;
  auto group = vornGroupControl();
  // The master is reached through its own leg when that is open, otherwise through the group.
  // Other pads are reached only through the group, with the master named.
  if (pad == master) {
    auto leg = weak.lock();
    if (leg && leg->padCode() == master && leg->dataChannelOpen()) {
      leg->sendPrimaryGroupInput(input);
    } else if (group) {
      group->sendTo(pad, input);
    }
    return;
  }
  if (group) group->sendInputTo(master, pad, input);
}

}  // namespace corvane
