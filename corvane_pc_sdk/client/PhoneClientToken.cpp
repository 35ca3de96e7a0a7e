// The token request of PhoneClientImpl and the back-end choice of its reply.
// Everything here runs on the signalling thread.
#include "client/ApplyToken.h"
#include "client/PhoneClientImpl.h"
#include "client/RtcEventTrace.h"
#include "client/SessionHooks.h"
#include "client/SessionStartTexts.h"
#include "core/engine/ConfigUtil.h"
#include "core/engine/Log.h"
#include "core/http/HttpClient.h"
#include "corvane/Diagnostics.h"

#include <rtc/TaskThread.h>

namespace corvane {
namespace {

// The message for a timed-out attempt in RtcMonitorReport.cpp spells out 5 seconds, so the two
// must be changed together.
constexpr int kFirstFrameTimeoutMs = 5000;

}  // namespace

// Takes the send time from both clocks: the steady one to measure how long the request took, the
// wall one to report when it began. The event uid travels with the request so that the reply can
// be matched to its attempt.
void PhoneClientImpl::reqRepplyToken() {
  const PhoneConfig config = configCopy();
  const std::string url = ConfigUtil::instance()->getSdkHost() + applytoken::kPath;
  const std::string body = applytoken::body(config);
  const int64_t sentSteadyMs = time_->steadyMs();
  const int64_t sentWallMs = time_->wallMs();
  debug("reqRepplyToken url={} body={}", url, body);
  // The owner token drops replies once the client is gone; the scope flag also
  // covers a reply already handed to the signalling thread.
  auto completion = [this, live = clientScope_.liveFlag(), eventUid = config.eventUid, sentWallMs, sentSteadyMs](
                        bool ok, unsigned code, const std::string& reply) {
    if (live->load()) onApplyTokenCompletion(ok, code, reply, eventUid, sentWallMs, sentSteadyMs);
  };
  if (http_->post(url, applytoken::headers(config), body, completion, httpOwner_.token(), signaling_) <= 0)
    warn("reqRepplyToken pad={} not sent: the HTTP client refused it", config.padCode);
}

void PhoneClientImpl::onApplyTokenCompletion(bool ok, unsigned code, const std::string& body,
                                             const std::string& sentEventUid, int64_t sentWallMs,
                                             int64_t sentSteadyMs) {
  if (destroying_) {
    debug("reqRepplyToken response ignored: object is destroying");
    return;
  }
  const int64_t tookMs = time_->steadyMs() - sentSteadyMs;
  PhoneConfig cfg = configCopy();
  debug("reqRepplyToken result ok={} code={} bytes={}", ok, code, body.size());
  info("[detail] applyToken pad={} took={}ms ret={}", cfg.padCode, tookMs, ok ? 0 : static_cast<int>(code));
  if (!ok) {
    const std::string text = HttpClient::getErrorStr(static_cast<int>(code));
    const int type = streamType_.load();
    forward([&](SessionObserver& o) { o.onErrorForAttempt(static_cast<int>(code), text, cfg.eventUid, type); });
    return;
  }
  // The timings are stored only if the config still belongs to the attempt that sent the request.
  // With a send at wall time 1000 and a reply 250 ms later, tokenSignMs is 250, the start 1000 and
  // the end about 1250. They go into the local copy, not the client's stored config.
  if (cfg.eventUid == sentEventUid) {
    // Zero means no pull time has been set; an earlier one is kept.
    if (cfg.pullRequestedAtMs == 0) cfg.pullRequestedAtMs = sentWallMs;
    cfg.tokenSignMs = tookMs;
    cfg.tokenSignStartedAtMs = sentWallMs;
    cfg.tokenSignEndedAtMs = time_->wallMs();
  }
  handleApplyTokenResponse(body, cfg);
}

// Order matters here: the reply is checked, a session of another type is let go, the monitor state
// is reset and the watchdog armed, and only then is the session created and the queue replayed.
// cfg carries the token timings, while the fresh copy supplies the pad code and event uid.
void PhoneClientImpl::handleApplyTokenResponse(const std::string& body, PhoneConfig cfg) {
  if (stopped_) return;
  if (destroying_) {
    debug("handleApplyTokenResponse: ignored, object is destroying");
    return;
  }
  const PhoneConfig config = configCopy();
  const applytoken::Reply reply = applytoken::parse(body);
  if (!reply.parsed) {
    warn("handleApplyTokenResponse: failed to parse JSON");
    const int type = streamType_.load();
    forward([&](SessionObserver& o) { o.onErrorForAttempt(-1, "Failed to parse response", config.eventUid, type); });
    return;
  }
  if (reply.code != 200) {
    const int type = streamType_.load();
    forward([&](SessionObserver& o) { o.onErrorForAttempt(reply.code, reply.msg, config.eventUid, type); });
    return;
  }
  if (destroying_) {
    debug("handleApplyTokenResponse: not creating RTC client, object is destroying");
    return;
  }
  int type = reply.data.streamType;
  // The master check is optional and may be unset. If it says yes, a reply of type 1, for example,
  // is carried on as type 3.
  if (type != 3 && isEventSyncMaster_ && isEventSyncMaster_(config.padCode, 3)) {
    info("handleApplyTokenResponse: pad={} masters a Velk event sync, streaming over Velk", config.padCode);
    type = 3;
  }
  // Must run before streamType_ is overwritten, since it compares the old type with the new one.
  if (auto existing = currentSession(); existing && streamType_.load() != type) {
    {
      std::lock_guard<std::mutex> lock(sessionMutex_);
      // Another thread may have taken or replaced the session since it was read, so only the same
      // one is cleared.
      if (session_ == existing) session_.reset();
    }
    releaseSessionLater(std::move(existing));
  }
  streamType_ = type;
  joinRoomTimeMs_ = time_->wallMs();
  {
    // The three fields change under one lock, so no other holder of it sees the new attempt's uid
    // beside the old attempt's close detail or reported flag.
    std::lock_guard<std::mutex> lock(monitorMutex_);
    monitorAttemptUid_ = config.eventUid;
    pendingCloseDetail_.clear();
    monitorReported_ = false;
  }
  if (type == 3) rtc_event_trace::record(config.eventUid, config.padCode, this, "monitor_start", 0);
  int64_t wallMs = 0;
  int64_t steadyMs = 0;
  armFirstFrameWatchdog(wallMs, steadyMs);
  applySession(type, reply.data, cfg, wallMs, steadyMs);
  flushPreClientOut();
}

// Hands back the start time on both clocks, so that a type 4 session can count from the same
// instant as this watchdog.
void PhoneClientImpl::armFirstFrameWatchdog(int64_t& wallMs, int64_t& steadyMs) {
  removeTimerTask(firstFrameTimerId_);
  // Comes before the new callback is made, because that callback is bound to this scope and a
  // later reset would hit it too.
  firstFrameScope_.reset();
  wallMs = time_->wallMs();
  steadyMs = time_->steadyMs();
  const int id = time_->addTask(kFirstFrameTimeoutMs,
                                timerCallback(firstFrameScope_, [this] { firstFrameWatchdogFired(); }), 0);
  firstFrameTimerId_ = id > 0 ? id : 0;
}

// Creates, reuses or updates the session of the reply's type.
void PhoneClientImpl::applySession(int type, TokenReply reply, const PhoneConfig& cfg, int64_t wallMs,
                                   int64_t steadyMs) {
  if (type < 1 || type > 4) return;
  const PhoneConfig config = configCopy();
  std::shared_ptr<PhoneSession> existing = currentSession();
  // Types 1 and 4 keep a running session and only pass it the new credentials; types 2 and 3 get a
  // new session. The casts ask whether the session offers the matching update interface.
  if (existing && type == 1) {
    if (auto* update = dynamic_cast<RoomTokenUpdate*>(existing.get())) {
      info("handleApplyTokenResponse: updating token for existing BytertcClient");
      update->updateToken(reply.roomToken);
    } else {
      info("handleApplyTokenResponse: token update ignored, the session takes none");
    }
    return;
  }
  if (existing && type == 4) {
    if (auto* leg = dynamic_cast<VornLegControl*>(existing.get())) {
      debug("handleApplyTokenResponse: updating access_info for existing VornRtcClient");
      leg->updateAccessInfo(reply.accessInfo);
    } else {
      info("handleApplyTokenResponse: access update ignored, the session takes none");
    }
    return;
  }
  if (existing) {
    // A same-type reply for peer-to-peer or Velk replaces the session; the old
    // one is detached and stopped as on a type switch.
    {
      std::lock_guard<std::mutex> lock(sessionMutex_);
      if (session_ == existing) session_.reset();
    }
    releaseSessionLater(std::move(existing));
  }
  // The reply was passed by value, so it can be decrypted in place. This has to precede wire(),
  // which builds the start texts from it.
  if (type == 2) {
    applytoken::decryptPeerToPeer(reply, config.padCode);
    debug("RTC room ready: podId={} streamType={}", config.padCode, type);
  }
  // Only type 4 receives the config that holds the token timings.
  auto session = sessions_.create(type, type == 4 ? cfg : config);
  if (!session) {
    warn("handleApplyTokenResponse: no back-end for stream type {} in this build", type);
    const std::string message = "No session back-end for stream type " + std::to_string(type);
    forward([&](SessionObserver& o) { o.onErrorForAttempt(kErrorNoBackend, message, config.eventUid, type); });
    return;
  }
  if (type == 4)
    if (auto* leg = dynamic_cast<VornLegControl*>(session.get()))
      leg->setFirstFrameTimer(wallMs, steadyMs, kFirstFrameTimeoutMs);
  // Storing fails if the client was stopped meanwhile. The session has no observer or sink yet, so
  // stopping it is all that is left to do.
  if (!storeSession(session)) {
    info("handleApplyTokenResponse: pad={} stopped meanwhile, session not kept", config.padCode);
    session->stop();
    return;
  }
  wire(session, type, reply);
}

// The observer and sink are set before start(), so that events and pictures arriving during the
// start already have a receiver.
void PhoneClientImpl::wire(const std::shared_ptr<PhoneSession>& session, int type, const TokenReply& reply) {
  diagnostics::record("rtc_client_link", this, reinterpret_cast<uintptr_t>(session.get()), static_cast<uint64_t>(type));
  session->initCallbackContext();
  session->setSessionObserver(this);
  session->setVideoSink(videoSink_.load());
  const SessionStartTexts texts = sessionStartTexts(type, reply, configCopy().userId);
  session->start(texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6]);
  // stop() on another thread took the session while it was being wired: it
  // posted the stop, and the session must not keep the client as observer.
  if (stopped_ && currentSession() != session) {
    // The session holds both as raw pointers, so they are cleared before the local reference is
    // given up.
    session->setSessionObserver(nullptr);
    session->setVideoSink(nullptr);
  }
}

void PhoneClientImpl::onTokenWillExpire() {
  if (ignoredWhileDestroying("onTokenWillExpire")) return;
  info("PhoneClientImpl: token will expire, pad={} asks for a new one", configCopy().padCode);
  // stopped_ is read inside the task, because a stop can come between the posting and the run.
  postClientTask([this] {
    if (!stopped_) reqRepplyToken();
  });
}

}  // namespace corvane
