// The two timers that keep a running leg usable: the token refresh and the
// silence watchdog.
#include <algorithm>

#include "client/vorn/VornClock.h"
#include "client/vorn/VornLegMath.h"
#include "client/vorn/VornLegShared.h"
#include "client/vorn/VornRtcClient.h"
#include "corvane/GroupControl.h"
#include "core/engine/Log.h"
#include "core/engine/Timer.h"
#include "core/http/AsyncCurlClient.h"
#include "core/media/WebrtcEngine.h"

namespace corvane {
namespace {

// Keeps a running leg usable with two timers. The refresh timer posts sendTokenRefresh(), whose
// answer comes back to onTokenRefreshed(), which plans the next refresh or retries after a
// growing, capped pause. The watchdog tick looks every 2,000 ms for a silent control channel and
// then for silent video, and hands either to reconnectForFault(). Both timers hold the leg weakly,
// so one that outlives it does nothing.
constexpr int64_t kRefreshRetryMs = 30000;
constexpr int64_t kRefreshRetryMaxMs = 600000;

}  // namespace

// Access information that does not parse or names a service address that is not allowed changes
// nothing. Accepted information replaces accessInfo_ in a posted step and restarts the refresh
// schedule.
void VornRtcClient::updateAccessInfo(const std::string& accessInfoBase64) {
  VornAccessInfo parsed;
  if (!parsed.parseFromBase64(accessInfoBase64) || !vornServiceUrlAllowed(parsed.base_url)) return;
  if (!dataOnly_ && !pad().empty()) parsed.room_id = pad();
  if (!dataOnly_ && !preview_)
    GroupControl::instance()->registerVornMember(pad(), shared_from_this(), accessInfoBase64);
  post([parsed](VornRtcClient& self) {
    self.accessInfo_ = parsed;
    self.refreshFailures_ = 0;
    info("VornRtcClient::updateAccessInfo refreshed, rescheduling");
    self.scheduleTokenRefresh();
  });
}

void VornRtcClient::scheduleTokenRefresh() {
  removeTimer(tokenRefreshTask_);
  const int64_t delay = vornmath::tokenRefreshDelayMs(accessInfo_.expires_at, vornWallMs());
  std::weak_ptr<VornRtcClient> weak = weak_from_this();
  // Clamped, because the timer takes an int and a distant expiry would overflow it.
  tokenRefreshTask_ = timer_->addTask(
      static_cast<int>(std::min<int64_t>(delay, INT32_MAX)),
      [weak] {
        auto leg = weak.lock();
        if (!leg || leg->destroying_) return;
        // The task id stays set after the timer has fired, so reconnect() takes the refresh as
        // under way and does not start a second one.
        leg->post([](VornRtcClient& self) { self.sendTokenRefresh(); });
      },
      0);
}

void VornRtcClient::sendTokenRefresh() {
  if (inactive()) return;
  const int64_t now = vornWallMs();
  if (accessInfo_.refresh_expires_at > 0 && now >= accessInfo_.refresh_expires_at) {
    // The refresh token itself has run out: only a new access information helps.
    warn("VornRtcClient refresh token expired pad={}, asking the owner for a new token", pad());
    tokenRefreshTask_ = 0;  // nothing pending: the next rebuild asks again
    if (SessionObserver* observer = sessionObserver_) observer->onTokenWillExpire();
    return;
  }
  const std::string url = accessInfo_.base_url + "/api/v1/manager/auth/refresh";
  std::weak_ptr<VornRtcClient> weak = weak_from_this();
  AsyncCurlClient::instance()->request(
      HttpMethod::POST, url, {"Content-Type: application/json"}, VornBuildRefreshBody(accessInfo_.refresh_token),
      [weak](bool ok, int status, const std::string& body, const HttpHeaders&, const HttpTimings&) {
        if (auto leg = weak.lock()) leg->onTokenRefreshed(ok, status, body);
      },
      curlLifecycle_, taskThread());
}

void VornRtcClient::onTokenRefreshed(bool ok, int status, const std::string& body) {
  if (inactive()) return;
  const int64_t before = accessInfo_.expires_at;
  // The answer is read into a copy, so a refused one leaves accessInfo_ untouched. The expiry must
  // move forward: an unchanged one counts as a failure and meets the retry pause.
  VornAccessInfo next = accessInfo_;
  // A refusal is no refresh: only a 2xx whose expiry moved counts.
  const bool refreshed = ok && status >= 200 && status < 300 && VornParseRefreshResponse(body, next) &&
                         next.expires_at > before;
  if (refreshed) {
    accessInfo_ = next;
    refreshFailures_ = 0;
    info("VornRtcClient token refreshed, next expire={}", accessInfo_.expires_at);
    scheduleTokenRefresh();
    return;
  }
  // The pause doubles from 30 s to 60, 120, 240 and 480 s; the sixth failure would give 960 s and
  // is capped at 600 s. Holding the shift at 5 keeps it from overflowing.
  const int64_t wait = std::min(kRefreshRetryMaxMs, kRefreshRetryMs << std::min(refreshFailures_, 5));
  ++refreshFailures_;
  warn("VornRtcClient token refresh failed (http={}), retry in {}s", status, wait / 1000);
  removeTimer(tokenRefreshTask_);
  tokenRefreshTask_ = addTimer(static_cast<int>(wait), 0, [](VornRtcClient& self) { self.scheduleTokenRefresh(); });
}

void VornRtcClient::startSilenceWatchdog() {
  if (silenceWatchdogTask_ != 0) return;
  std::weak_ptr<VornRtcClient> weak = weak_from_this();
  silenceWatchdogTask_ = timer_->addTask(
      2000,
      [weak] {
        if (auto leg = weak.lock()) leg->livenessTick();
      },
      2000);
}

void VornRtcClient::livenessTick() {
  if (terminated_ || destroying_ || stopped_ || closing_ || reconnectPending_) return;
  const int64_t open = channelOpenWallMs_;
  if (open == 0 || open < roundStartWallMs_) return;
  const int64_t now = vornWallMs();
  // Counted from the later of opening and last message: opened at 100,000, last message at 90,000,
  // now 146,000 gives 46,000 ms and a rebuild.
  const int64_t quiet = now - std::max(open, lastInboundWallMs_.load());
  if (quiet > 45000) {
    warn("VornRtcClient: no incoming for {}ms pad={}, forcing reconnect", quiet, pad());
    post([](VornRtcClient& self) { self.reconnectForFault("dc silent", true, false); });
    return;
  }
  if (dataOnly_ || !videoDemand_ || !frameSink_ || !frameSink_->hasRenderer() ||
      peerConnectionState_ != static_cast<int>(rtc::PeerConnectionState::kConnected) || remotePublisherPresent_ == 0)
    return;
  const std::string tier = tierSnap();
  const int live = remoteTrackState_[tier == "small" ? 1 : tier == "weak" ? 2 : 0];
  if (weakHold_ || live == 0 || (live == -1 && frameSink_->framesReceived() == 0)) return;
  // A tier switch or new subscription moves the start forward, so a stream just asked for gets the
  // full limit to deliver.
  const int64_t since = std::max(videoOpenSteadyMs_.load(), frameSink_->lastFrameAtMs());
  if (since == 0) return;
  const int64_t silence = vornSteadyMs() - since;
  if (silence >= 5000) lastSilenceWallMs_ = now;
  // Strikes are forgiven after 60 s without silence, counted from the first frame or the last
  // silence of 5 s or more, whichever is later.
  if (silenceStrikes_ > 0) {
    auto observation = std::atomic_load(&firstFrameObservation_);
    if (observation && observation->frameAtMs && now - std::max(observation->frameAtMs, lastSilenceWallMs_) >= 60000)
      silenceStrikes_ = 0;
  }
  const int64_t limit = vornmath::silenceLimitMs(linkRttMs(), silenceStrikes_, tier);
  if (silence < limit) return;
  ++silenceStrikes_;
  warn("VORN media silent pad={} tier={} for {}ms (limit {}ms, live={}, strikes={}) — reconnecting", pad(), tier,
       silence, limit, live, silenceStrikes_);
  // The transport is still connected here, so the path is not marked as failed.
  post([](VornRtcClient& self) { self.reconnectForFault("media silent", false, false); });
}

}  // namespace corvane
