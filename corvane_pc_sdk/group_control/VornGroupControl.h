#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {

class GroupControl;
class VornRtcClient;

// The Vorn side of one event-sync group: the member legs and their access
// information, the master, and a leg of its own in the master's data room,
// which carries the group selection, the heartbeats and the group input and
// reports which followers are ready. One mutex guards every field; legs are
// called with it released, except that a new data-room leg is made and
// started under it.
class VornGroupControl : public std::enable_shared_from_this<VornGroupControl> {
 public:
  struct Member {
    std::weak_ptr<VornRtcClient> leg;
    std::string accessInfo;
  };
  struct Readiness {
    bool ready = false;
    uint32_t receivers = 0;
    uint32_t expected = 0;
    std::vector<std::string> missing;
    bool selectionApplied = false;
  };

  // owner receives the readiness refreshes; null means GroupControl::instance().
  explicit VornGroupControl(GroupControl* owner = nullptr);
  ~VornGroupControl();
  VornGroupControl(const VornGroupControl&) = delete;
  VornGroupControl& operator=(const VornGroupControl&) = delete;

  void setMembers(const std::unordered_map<std::string, Member>& members);
  void registerDetail(const std::string& pad, const std::weak_ptr<VornRtcClient>& leg, const std::string& accessInfo);
  void start(const std::string& master);
  void setMaster(const std::string& master);
  void stop() { stop(false); }
  void retire() { stop(true); }
  void setExpectedMembers(const std::string& master, const std::vector<std::string>& list, bool exactRosterRequired);
  Readiness readiness() const;
  void sendHeartbeat();
  bool broadcast(const std::string& input, bool admitted);
  void sendInputTo(const std::string& master, const std::string& target, const std::string& input);
  void sendTo(const std::string& pad, const std::string& message);
  std::string master() const;
  std::shared_ptr<VornRtcClient> clientOf(const std::string& pad) const;
  bool started() const;
  std::shared_ptr<VornRtcClient> roomLeg() const;

  // SHA-256 of the members, each followed by a line feed, in lower-case hex.
  static std::string membersHash(const std::set<std::string>& members);

 private:
  void stop(bool retire);
  std::shared_ptr<VornRtcClient> moveTo(const std::string& master);
  void afterMove();
  void applyTiers();
  void armFastBeat();
  void ensureGroupRoom();
  void refresh(bool heartbeat);
  bool alignedLocked() const;
  Readiness readinessOf(const std::shared_ptr<VornRtcClient>& leg, const std::set<std::string>& expected,
                        const std::string& hash, bool exact) const;
  int beatTask(int delayMs, int repeatMs);

  GroupControl* owner_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Member> members_;
  std::string masterPad_;
  bool started_ = false;
  bool retired_ = false;
  std::shared_ptr<VornRtcClient> roomLeg_;
  std::string roomId_;
  std::string roomMasterPad_;
  std::string expectedMasterPad_;
  std::string expectedMembersHash_;
  std::set<std::string> expectedMembers_;
  bool exactRosterRequired_ = false;
  int slowBeatTask_ = 0;
  int fastBeatTask_ = 0;
  int fastBeatStopTask_ = 0;
};

}  // namespace corvane
