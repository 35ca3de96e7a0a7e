#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "corvane/BatchPhoneConfig.h"
#include "corvane/Export.h"

namespace rtc {
class TaskThread;
}

namespace corvane {

class GroupControlObserver;
class GroupRoom;
class GroupSignalling;
class VornGroupControl;
class VornRtcClient;

// Event sync: one master phone's input repeated on the other selected phones.
// The state lives on the group thread "group_control_thread": start, stop,
// pause, resume and the sends are posted there; queries that answer wait for
// it (inline when already there), which never waits for the network: the
// group token request runs on a thread of its own. The master is guarded by
// its own mutex, so the master queries never wait for the group thread.
class CORVANE_API GroupControl {
 public:
  using StateCallback = std::function<void()>;
  using ErrorCallback = std::function<void(int code, const std::string& message)>;
  // One blocking POST (url, header lines, body, reply appended); returns the
  // transfer's result code, 0 for success.
  using HttpPost = std::function<int(const std::string& url, const std::vector<std::string>& headers,
                                     const std::string& body, std::string& reply)>;

  // The process-wide instance, made on first use and never deleted.
  static GroupControl* instance();

  // The process uses instance(); tests make their own. An empty post uses the
  // SDK's blocking HTTP client.
  explicit GroupControl(HttpPost post = {});
  ~GroupControl();
  GroupControl(const GroupControl&) = delete;
  GroupControl& operator=(const GroupControl&) = delete;

  // Releases the socket, the group room and its engine; the state and the
  // thread stay.
  void destory();

  void setEventSyncStateCallback(StateCallback callback);
  void notifyEventSyncState();

  void startEventSync(const BatchPhoneConfig& config);
  void stopEventSync();
  void pauseEventSync();
  void resumeEventSync();

  bool isEventSync();
  bool isEventSyncPaused();
  bool isEventSyncForStreamType(int streamType);
  void setEventSyncMaster(const std::string& padCode);
  bool isEventSyncMaster(const std::string& padCode);
  bool isEventSyncMasterForStreamType(const std::string& padCode, int streamType);
  bool isEventSyncMasterEmpty();
  void setStreamType(int streamType);
  BatchPhoneConfig getBatchConfig();

  // The group room of stream type 1.
  void createAndJoinGroupControlRoom(const std::string& appId, const std::string& roomId, const std::string& token,
                                     const std::string& userId);
  void createAndJoinGroupControlRoom(const std::string& appId, const std::string& roomId, const std::string& token,
                                     const std::string& userId, const std::vector<std::string>& pads);
  void createAndJoinGroupControlRoom(const std::string& appId, const std::string& roomId, const std::string& token,
                                     const std::string& userId, const std::vector<std::string>& pads,
                                     ErrorCallback onError);
  void leaveRoom(const std::string& appId, const std::string& roomId, const std::string& userId);
  void removeGroupControlPod(const std::string& padCode);

  // Fan-out by stream type; copied and posted, in call order per thread.
  void sendRoomMessage(const std::string& message);
  void sendUserMessage(const std::string& padCode, const std::string& message);
  void sendInputText(const std::string& padCode, const std::string& text);
  void enableControl(const std::string& padCode, bool open);

  // Stream type 4: the Vorn group of the batch preview, its master and
  // followers, membership requests and the group input of the legs.
  // Followers of the Vorn group not yet able to receive group input.
  std::vector<std::string> vornMissingMembers();
  void refreshVornReadiness(bool heartbeat);
  void sendVornGroupInput(std::weak_ptr<VornRtcClient> leg, const std::string& input);
  void sendVornTargetInput(std::weak_ptr<VornRtcClient> leg, const std::string& pad, const std::string& input);
  std::shared_ptr<VornGroupControl> vornGroupControl() const;
  void switchEventSyncMaster(const std::string& master, const std::vector<std::string>& followers);
  void exitEventSyncMaster(const std::vector<std::string>& pads);
  void removeVornFollower(const std::string& master, const std::string& pad);
  void registerVornGroupControl(const std::shared_ptr<VornGroupControl>& group);
  void unregisterVornGroupControl(const std::shared_ptr<VornGroupControl>& group);
  void registerVornMember(const std::string& pad, std::shared_ptr<VornRtcClient> leg, const std::string& accessInfo);

  // No camera or microphone of its own.
  void startVideoCapture(int cameraId);
  void stopVideoCapture();
  int getCameraCount();
  int getMicrophoneCount();
  bool getCameraInfo(int index, std::string& name, std::string& id);
  bool getMicrophoneInfo(int index, std::string& name, std::string& id);

  // Room events, forwarded by the group room's observer from the engine's thread.
  void onUserJoined(const std::string& userId);
  void onUserLeave(const std::string& userId);
  void onUserMessage(const std::string& userId, const std::string& message);
  void onRoomError(int code);

  // Read directly by the program.
  std::atomic<int32_t> streamType{0};
  std::atomic<bool> vornReady{false};
  std::atomic<int32_t> vornReceivers{0};
  std::atomic<int32_t> vornExpectedMembers{0};
  std::atomic<bool> vornAdmissionComplete{false};
  std::atomic<bool> vornAdmissionWindowClosed{false};

 private:
  template <class F>
  auto onGroupThread(F&& f);
  bool post(std::function<void()> task);

  void startOnThread(const BatchPhoneConfig& config);
  void stopOnThread();
  void setMasterOnThread(const std::string& padCode);
  void setStreamTypeOnThread(int type);
  void routeRoomMessage(const std::string& message);
  void routeUserMessage(const std::string& padCode, const std::string& message);
  void answerUserMessage(const std::string& sender, const std::string& message);
  void createAndJoinRoomOnThread(const std::string& appId, const std::string& roomId, const std::string& token,
                                 const std::string& userId, const std::vector<std::string>& pads,
                                 ErrorCallback onError);

  // Stream type 2: the group token and the signalling socket.
  void requestGroupToken();
  void applyGroupToken(uint64_t request, int code, const std::string& reply);
  void groupTokenFailed(const char* reason);

  // Stream type 4: the Vorn group's part.
  void activateVornGroup();
  void leaveVornGroup(const std::string& oldMaster);
  void retargetVornGroup(const std::string& padCode);
  void broadcastToVornGroup(const std::string& message);
  void sendToVornMember(const std::string& padCode, const std::string& message);
  void ensureVornGroupActive();
  void switchEventSyncMasterImpl(const std::string& master, const std::vector<std::string>& list);
  void exitEventSyncMasterImpl(const std::vector<std::string>& pads);
  void removeVornFollowerImpl(const std::string& master, const std::string& pad);
  void vornAdmissionCheck(const std::string& master, uint64_t generation, int delayMs);
  void refreshVornReadinessImpl(bool heartbeat);
  void sendVornGroupInputImpl(const std::weak_ptr<VornRtcClient>& leg, const std::string& input);
  void sendVornTargetInputImpl(const std::weak_ptr<VornRtcClient>& leg, const std::string& pad,
                               const std::string& input);
  void requestVornGroupMembership(const std::string& master, std::vector<std::string> pads, bool join);
  void postVornGroupChunk(const std::string& master, std::vector<std::string> chunk, bool join, int attempt);
  void vornChunkReply(const std::string& master, std::vector<std::string> chunk, bool join, int attempt,
                      uint64_t generation, bool ok, unsigned int result, const std::string& body);
  void resendVornGroupChunk(const std::string& master, std::vector<std::string> chunk, bool join, int attempt,
                            uint64_t generation, bool split);
  std::string currentMaster();
  // Runs task on the timer thread after delayMs, only while this object lives;
  // postAfter hops on to the group thread.
  void afterDelay(int delayMs, std::function<void()> task);
  void postAfter(int delayMs, std::function<void()> task);

  std::unique_ptr<GroupRoom> room_;  // the group room and its engine
  std::atomic<bool> active_{false};
  std::atomic<bool> paused_{false};
  std::mutex vornMutex_;
  std::vector<std::string> vornMissingList_;
  std::vector<std::string> vornFollowers_;
  std::set<std::string> vornRemovedFollowers_;
  uint64_t vornGeneration_ = 0;
  std::chrono::steady_clock::time_point vornNextMissingRequest_{};
  std::shared_ptr<VornGroupControl> registeredVornGroup_;  // atomic shared-pointer access only
  struct Lifetime {
    std::mutex mutex;
    bool alive = true;
  };
  std::shared_ptr<Lifetime> lifetime_ = std::make_shared<Lifetime>();
  std::string masterPad_;
  std::mutex masterMutex_;
  std::unique_ptr<GroupSignalling> signalSocket_;
  BatchPhoneConfig config_;
  std::unique_ptr<rtc::TaskThread> groupThread_;
  std::unique_ptr<rtc::TaskThread> tokenThread_;  // the blocking group token requests
  uint64_t tokenRequest_ = 0;                     // group thread; a stop or a new start outdates a reply
  std::set<std::string> selectedPods_;
  std::shared_ptr<GroupControlObserver> roomObserver_;
  long long lifecycleToken_ = 0;
  StateCallback stateCallback_;
  HttpPost post_;
};

}  // namespace corvane
