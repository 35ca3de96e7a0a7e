// The control channel "vorn-message": its open and close, the one send path,
// the queue of app frames before the open, the heartbeat, send declarations.
#include <json/json.h>

#include "client/vorn/VornClock.h"
#include "client/vorn/VornOfferText.h"
#include "client/vorn/VornRtcClient.h"
#include "corvane/GroupControl.h"
#include "core/engine/JsonRead.h"
#include "core/engine/Log.h"
#include "core/engine/Timer.h"
#include "vorn/VornMessages.h"
#include "vorn/weaknet/Runtime.h"

namespace corvane {
namespace {

// When the queue is full the oldest frame makes room: the 65th frame pushes out the first.
constexpr size_t kPendingOutCapacity = 64;
constexpr int64_t kPendingOutMaxAgeMs = 3000;

// What a log may show of an outbound frame: its kind and length, never the
// typed text or clipboard it may carry.
std::string frameSummary(const std::string& text) {
  // Text that is not a JSON object still gets a summary: [] gives "kind=? len=2", and {"kind":"x"}
  // gives "kind=x len=12".
  Json::Value frame;
  std::string kind = "?";
  if (parseJson(text, frame) && frame.isObject() &&
      frame["kind"].isString())
    kind = frame["kind"].asString();
  std::string out = "kind=" + kind;
  if (frame.isObject() && frame["mid"].isString()) out += " mid=" + frame["mid"].asString();
  return out + " len=" + std::to_string(text.size());
}

}  // namespace

void VornRtcClient::onStateChange() {
  auto channel = controlChannelRef();
  if (!channel) return;
  const rtc::DataChannelState state = channel->state();
  debug("VornRtcClient::DC state={}", static_cast<int>(state));
  if (state == rtc::DataChannelState::kOpen) {
    onChannelOpen(channel);
  } else if (state == rtc::DataChannelState::kClosed) {
    if (stopped_ || closing_ || terminated_ || destroying_) return;
    warn("VORN dc closed by peer pad={} — reconnecting now", pad());
    post([channel](VornRtcClient& self) {
      // A rebuild may have put another channel in place before this job runs. The comparison keeps
      // a late close of the old channel from tearing down the new one.
      if (self.controlChannelRef() == channel) self.reconnectForFault("dc closed by peer", false, true);
    });
  }
}

void VornRtcClient::onChannelOpen(const std::shared_ptr<rtc::DataChannel>& channel) {
  const int64_t now = vornWallMs();
  lastInboundWallMs_ = now;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    announcedDemand_.clear();
  }
  channelOpenWallMs_ = now;
  // A mark of 0 means not set and yields 0. With now at 5000, a mark of 4200 gives 800.
  auto since = [now](int64_t mark) { return mark ? now - mark : 0; };
  info("VORN dc open pad={} start->dcOpen={}ms offer->dcOpen={}ms round={}ms", pad(), since(startWallMs_),
       since(firstOfferReadyWallMs_), since(roundStartWallMs_));
  videoOpenSteadyMs_ = vornSteadyMs();
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    failedVia_.clear();
  }
  post([](VornRtcClient& self) {
    self.reconnectAttempts_ = 0;
    self.restartWeakNetwork(false);
    if (self.weakRuntime_) self.weakRuntime_->channelOpen();
    // A waiting rebuild is called off if the open belongs to the current round: with the round
    // begun at 10000, an open at 10400 cancels it, but one at 9900 does not.
    if (self.reconnectPending_ && self.channelOpenWallMs_ && self.channelOpenWallMs_ >= self.roundStartWallMs_ &&
        self.reconnectTask_ != 0) {
      auto current = self.controlChannelRef();
      if (current && current->state() == rtc::DataChannelState::kOpen) {
        self.removeTimer(self.reconnectTask_);
        ++self.reconnectGeneration_;
        self.reconnectPending_ = false;
        info("VORN dc open pad={} — pending rebuild cancelled", self.pad());
      }
    }
  });
  if (publishOffered_) {
    post([channel](VornRtcClient& self) {
      if (self.inactive() || self.controlChannelRef() != channel || channel->state() != rtc::DataChannelState::kOpen)
        return;
      self.restoreCaptureSenders();
      // Replayed through sendTrackState because declareSend would skip values that have not
      // changed. restoreCaptureSenders comes first, as a failed reattach there can turn a track
      // off in this map.
      for (const auto& [track, active] : self.declaredSendTracks_) self.sendTrackState("send", track, active);
    });
  }
  // A data-only leg ends here, so it neither flushes the queue nor calls onConnected.
  if (dataOnly_) {
    startHeartbeat();
    return;
  }
  startFirstFrameProbe();
  openedWithVideoOff_ = !videoDemand_;
  // Goes out ahead of the queued app frames, which are flushed next.
  sendControl(VornBuildBroadcast(vornoffer::eventSdk(R"({"type":"PullStreamConnected"})"), senderId()));
  flushPendingOut();
  post([channel](VornRtcClient& self) {
    if (self.controlChannelRef() != channel) return;
    if (self.firstFrameObservation())
      self.captureConnectStats(true);
    else
      self.resendConnectStats(false, false);
    self.refreshSelectedPath(true);
  });
  pathLost_ = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    announcedChannel_ = channel;
  }
  if (SessionObserver* observer = sessionObserver_) observer->onConnected();
  if (videoDemand_) post([channel](VornRtcClient& self) { self.applyVideoDemand(channel, 2); });
  if (tierSnap() != "small") enableAudio(true);
  startHeartbeat();
}

// True means the channel took the frame. sendMutex_ lets one send through at a time. With a null
// or unopened channel the frame is logged and lost, so input that should wait for the open goes
// through sendUserFrame.
bool VornRtcClient::sendControl(const std::string& text, const std::shared_ptr<rtc::DataChannel>& channel) {
  if (channel && channel->state() == rtc::DataChannelState::kOpen) {
    bool sent;
    {
      std::lock_guard<std::mutex> lock(sendMutex_);
      sent = channel->send(rtc::DataBuffer{text, false});
    }
    if (!sent) warn("VORN DC OUT FAILED: {}", frameSummary(text));
    return sent;
  }
  if (text.find("__rtc_weak_v1") != std::string::npos)
    debug("VORN private weak control deferred (dc not open) pad={}", pad());
  else
    warn("VORN DC OUT DROPPED (dc not open): {}", frameSummary(text));
  return false;
}

bool VornRtcClient::sendControl(const std::string& text) { return sendControl(text, controlChannelRef()); }

// True can mean queued and not yet sent; a queued frame may still expire or be pushed out.
bool VornRtcClient::sendUserFrame(const std::string& frame) {
  auto channel = controlChannelRef();
  if (channel && channel->state() == rtc::DataChannelState::kOpen) return sendControl(frame, channel);
  if (terminated_ || destroying_ || closing_) {
    // The null channel sends nothing; it makes sendControl log the drop.
    sendControl(frame, nullptr);
    return false;
  }
  std::lock_guard<std::mutex> lock(pendingOutMutex_);
  if (pendingOut_.size() >= kPendingOutCapacity) pendingOut_.pop_front();
  pendingOut_.emplace_back(vornWallMs(), frame);
  return true;
}

size_t VornRtcClient::pendingOutSize() const {
  std::lock_guard<std::mutex> lock(pendingOutMutex_);
  return pendingOut_.size();
}

void VornRtcClient::flushPendingOut() {
  std::deque<std::pair<int64_t, std::string>> local;
  {
    // The queue is swapped out under the lock and sent after its release, so other threads can go
    // on queueing during the sends.
    std::lock_guard<std::mutex> lock(pendingOutMutex_);
    local.swap(pendingOut_);
  }
  const int64_t start = vornWallMs();
  int flushed = 0, expired = 0, failed = 0;
  for (const auto& [at, text] : local) {
    // A frame exactly 3000 ms old still goes; at 3001 it is dropped. flushed counts attempts, so
    // five frames with one expired and one failed are logged as 4 flushed, 1 expired, 1 failed.
    if (start - at > kPendingOutMaxAgeMs) {
      ++expired;
      continue;
    }
    ++flushed;
    if (!sendControl(text)) ++failed;
  }
  if (flushed || expired)
    info("VORN dc open pad={} flushed {} queued message(s), {} expired, {} failed", pad(), flushed, expired, failed);
}

// groupFlag skips the group routing. Without it, during event sync an unpaused master hands the
// input to the group, while other legs try their own channel and turn to the group if that fails.
// Outside event sync the frame may wait in the queue.
void VornRtcClient::sendMessage(const std::string& json, bool groupFlag) {
  if (groupFlag) {
    sendUserFrame(VornBuildBroadcast(json, senderId()));
    return;
  }
  GroupControl* group = GroupControl::instance();
  if (group->isEventSync()) {
    if (group->isEventSyncMaster(pad()) && !group->isEventSyncPaused()) {
      group->sendVornGroupInput(weak_from_this(), json);
      return;
    }
    if (!sendControl(VornBuildBroadcast(json, senderId()))) group->sendUserMessage(pad(), json);
    return;
  }
  sendUserFrame(VornBuildBroadcast(json, senderId()));
}

void VornRtcClient::sendUserMessage(const std::string& targetPad, const std::string& payload) {
  GroupControl* group = GroupControl::instance();
  if (group->streamType.load() == 4 && group->isEventSync()) {
    group->sendVornTargetInput(weak_from_this(), targetPad, payload);
    return;
  }
  if (targetPad == pad()) {
    // Passing true keeps the payload from being routed to the group again.
    sendMessage(payload, true);
    return;
  }
  // A frame for another pad is not queued: it is lost if the channel is not open.
  sendControl(VornBuildUser(targetPad, payload, senderId()));
}

void VornRtcClient::startHeartbeat() {
  // Called at each channel open, so a task that already exists is kept and not doubled.
  if (heartbeatTask_ != 0) return;
  // The weak reference keeps the timer from holding the client alive. The posted job repeats the
  // checks because the state may change before it runs.
  std::weak_ptr<VornRtcClient> weak = weak_from_this();
  heartbeatTask_ = timer_->addTask(
      5000,
      [weak] {
        auto leg = weak.lock();
        if (!leg || leg->terminated_ || leg->destroying_ || !leg->controlChannelRef()) return;
        leg->post([](VornRtcClient& self) {
          if (self.terminated_ || self.destroying_ || !self.controlChannelRef()) return;
          self.sendControl(VornBuildHeartbeat());
        });
      },
      5000);
}

void VornRtcClient::stopHeartbeat() { removeTimer(heartbeatTask_); }

// The state is recorded before the send and kept if the send fails. With the channel closed,
// declareSend("cam", true) returns false; a second call returns true without sending, and the
// replay in onChannelOpen delivers the state later if publishOffered_ is set.
bool VornRtcClient::declareSend(const std::string& track, bool active) {
  auto found = declaredSendTracks_.find(track);
  if (found != declaredSendTracks_.end() && found->second == active) return true;
  declaredSendTracks_[track] = active;
  return sendTrackState("send", track, active);
}

bool VornRtcClient::sendTrackState(const std::string& dir, const std::string& track, bool active) {
  return sendControl(VornBuildTrackState(dir, vornoffer::streamTypeOf(track), track, active, senderId()));
}

}  // namespace corvane
