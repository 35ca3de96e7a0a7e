// PhoneClientImpl as the observer of its session: forwarding, the attempt
// filter, the first-frame and idle watchdogs and the RTC monitor report.
#include "client/PhoneClientImpl.h"
#include "client/RtcEventTrace.h"
#include "client/RtcMonitorReport.h"
#include "client/SessionHooks.h"
#include "core/engine/ConfigUtil.h"
#include "core/engine/Log.h"
#include "core/engine/utils.h"

#include <rtc/TaskThread.h>

namespace corvane {
namespace {

// The idle time is compared once a minute, so an idle client can outlive its limit by up to about
// a minute.
constexpr int kIdleTickMs = 60000;

}  // namespace

// The macro expands to two statements, and its return leaves the method that uses it, so it
// belongs directly in a method body. Capturing by reference works because forward runs the lambda
// before it returns.
#define CRV_FORWARD(name, call)                      \
  if (ignoredWhileDestroying(name)) return;          \
  forward([&](SessionObserver& o) { o.call; })

void PhoneClientImpl::onWSStatus(const std::string& status) { CRV_FORWARD("onWSStatus", onWSStatus(status)); }
void PhoneClientImpl::onConnected() { CRV_FORWARD("onConnected", onConnected()); }
void PhoneClientImpl::onDisconnected() { CRV_FORWARD("onDisconnected", onDisconnected()); }
void PhoneClientImpl::onClose() { CRV_FORWARD("onClose", onClose()); }
void PhoneClientImpl::onScreenChange(int width, int height, int rotation) {
  CRV_FORWARD("onScreenChange", onScreenChange(width, height, rotation));
}
void PhoneClientImpl::onClipboardMessage(const std::string& text) {
  CRV_FORWARD("onClipboardMessage", onClipboardMessage(text));
}
void PhoneClientImpl::onNetworkQuality(const std::string& statsJson) {
  CRV_FORWARD("onNetworkQuality", onNetworkQuality(statsJson));
}
void PhoneClientImpl::onIdleTimeout() { CRV_FORWARD("onIdleTimeout", onIdleTimeout()); }
void PhoneClientImpl::onCameraChanged(bool isFront, bool isOpen) {
  CRV_FORWARD("onCameraChanged", onCameraChanged(isFront, isOpen));
}
void PhoneClientImpl::onMicrophoneChanged(bool isOpen) {
  CRV_FORWARD("onMicrophoneChanged", onMicrophoneChanged(isOpen));
}
void PhoneClientImpl::onInjectVideoStreamResult(const std::string& action, bool result, int code,
                                                const std::string& msg) {
  CRV_FORWARD("onInjectVideoStreamResult", onInjectVideoStreamResult(action, result, code, msg));
}
void PhoneClientImpl::onInjectVideoStats(const std::string& path) {
  CRV_FORWARD("onInjectVideoStats", onInjectVideoStats(path));
}
void PhoneClientImpl::onVideoCaptureResult(int code, const std::string& msg) {
  CRV_FORWARD("onVideoCaptureResult", onVideoCaptureResult(code, msg));
}
void PhoneClientImpl::onAudioCaptureResult(int code, const std::string& msg) {
  CRV_FORWARD("onAudioCaptureResult", onAudioCaptureResult(code, msg));
}
void PhoneClientImpl::onImeInputState(bool isOpen, int option) {
  CRV_FORWARD("onImeInputState", onImeInputState(isOpen, option));
}
void PhoneClientImpl::onAdbCommandResult(const std::string& result) {
  CRV_FORWARD("onAdbCommandResult", onAdbCommandResult(result));
}

#undef CRV_FORWARD

void PhoneClientImpl::onFirstVideoFrame() {
  if (ignoredWhileDestroying("onFirstVideoFrame")) return;
  handleFirstFrame(std::string());
}

void PhoneClientImpl::onFirstVideoFrameWithData(const std::string& eventUid, const std::string& data) {
  if (ignoredWhileDestroying("onFirstVideoFrameWithData")) return;
  // The check is posted even from the signalling thread, so the arguments are copied. The uid is
  // compared when the task runs: if a start() has replaced the configuration by then, the frame
  // belongs to an older attempt and is dropped.
  postClientTask([this, eventUid, data] {
    if (stopped_) return;
    const int type = streamType_.load();
    if (eventUid == configCopy().eventUid && (type == 3 || type == 4)) handleFirstFrame(data);
  });
}

// Off the signalling thread this records the trace and posts itself, so for type 3 such a frame is
// traced twice, first with 0 and then with 1. The rest runs on the signalling thread.
void PhoneClientImpl::handleFirstFrame(const std::string& detail) {
  const bool here = onSignalingThread();
  if (streamType_.load() == 3) {
    const PhoneConfig config = configCopy();
    rtc_event_trace::record(config.eventUid, config.padCode, this, "phone_first_frame", here ? 1 : 0);
  }
  if (!here) {
    postClientTask([this, detail] { handleFirstFrame(detail); });
    return;
  }
  if (stopped_) return;
  reportRtcMonitor(1, time_->wallMs(), detail, 0, -1);
  const std::string eventUid = configCopy().eventUid;
  const int type = streamType_.load();
  forward([&](SessionObserver& o) { o.onFirstVideoFrameForAttempt(eventUid, type); });
  // Idle checking begins with the first frame, so an attempt still waiting for a picture is not
  // ended as idle.
  armIdleWatchdog();
}

// The previous timer is removed before a new one is added, so a repeated first frame does not
// leave two timers running. An id that is not positive is stored as 0, which removeTimerTask
// treats as no timer.
void PhoneClientImpl::armIdleWatchdog() {
  removeTimerTask(idleTimerId_);
  idleScope_.reset();
  const int id = time_->addTask(0, timerCallback(idleScope_, [this] { idleTick(); }), kIdleTickMs);
  idleTimerId_ = id > 0 ? id : 0;
}

void PhoneClientImpl::idleTick() {
  if (destroying_) return;
  const int64_t nowSec = time_->wallMs() / 1000;
  debug("timer tick {}", nowSec);
  // The limit itself still counts as active. With a limit of 300 and the last activity at second
  // 1000, a tick at 1300 returns and one at 1360 goes on to the timeout.
  if (nowSec - lastActivitySec_.load() <= configCopy().idleExpireTime) return;
  removeTimerTask(idleTimerId_);
  // The observer has to hear of the timeout before stop(), because stopping clears observer_ and a
  // later forward would reach nobody.
  forward([](SessionObserver& o) { o.onIdleTimeout(); });
  stop();
}

void PhoneClientImpl::firstFrameWatchdogFired() {
  if (destroying_) return;
  // The steady time is passed as timeoutMonoMs. A value above zero there is what marks the failure
  // as a timeout; the error paths pass 0 and their error code instead.
  reportRtcMonitor(0, time_->wallMs(), std::string(), time_->steadyMs(), -1);
}

void PhoneClientImpl::onError(int error, const std::string& msg) {
  if (ignoredWhileDestroying("onError")) return;
  const int type = streamType_.load();
  // The message goes into the report for type 4 alone. For type 3 the detail stays empty, which
  // lets reportRtcMonitor fall back to a stored close detail.
  reportRtcMonitor(0, time_->wallMs(), type == 4 ? msg : std::string(), 0, error);
  const std::string eventUid = configCopy().eventUid;
  forward([&](SessionObserver& o) { o.onErrorForAttempt(error, msg, eventUid, type); });
}

void PhoneClientImpl::onRoomError(int error) {
  if (ignoredWhileDestroying("onRoomError")) return;
  reportRtcMonitor(0, time_->wallMs(), std::string(), 0, error);
  forward([&](SessionObserver& o) { o.onRoomError(error); });
}

void PhoneClientImpl::onErrorForAttempt(int error, const std::string& msg, const std::string& eventUid, int type) {
  if (ignoredWhileDestroying("onErrorForAttempt")) return;
  // This is stored on the calling thread, before the task is posted, so a report that is already
  // queued can still pick it up. Comparing the uid keeps a late close of an older attempt out of
  // the current report.
  if (type == 3 && error == 2) {
    // The close detail of a Velk attempt, kept for its monitor report.
    std::lock_guard<std::mutex> lock(monitorMutex_);
    if (eventUid == monitorAttemptUid_ && !monitorReported_) pendingCloseDetail_ = msg;
  }
  if (!onSignalingThread()) {
    postClientTask([this, error, msg, eventUid, type] { handleErrorForAttempt(error, msg, eventUid, type); });
    return;
  }
  handleErrorForAttempt(error, msg, eventUid, type);
}

void PhoneClientImpl::handleErrorForAttempt(int error, const std::string& msg, const std::string& eventUid,
                                            int type) {
  // By the time this runs a new attempt may have begun. Both uid and type must match the current
  // ones, or an old session's error would be reported against the new attempt.
  if (stopped_ || eventUid != configCopy().eventUid || type != streamType_.load()) return;
  reportRtcMonitor(0, time_->wallMs(), msg, 0, error);
  // The report above gets the raw text, while the observer gets the message built for a closed
  // type 3 attempt.
  const std::string message = type == 3 && error == 2 ? rtcmonitor::rtcMonitorClosedMessage(msg) : msg;
  forward([&](SessionObserver& o) { o.onErrorForAttempt(error, message, eventUid, type); });
}

// Sends at most one outcome for an attempt. Callers take judgeTimeMs before calling, so the hop to
// the signalling thread does not shift the reported time.
void PhoneClientImpl::reportRtcMonitor(int result, int64_t judgeTimeMs, const std::string& detail,
                                       int64_t timeoutMonoMs, int code) {
  if (!onSignalingThread()) {
    postClientTask([=] { reportRtcMonitor(result, judgeTimeMs, detail, timeoutMonoMs, code); });
    return;
  }
  if (stopped_ || destroying_) return;
  // Any outcome that gets this far disarms the first-frame watchdog, even if the report has
  // already gone out.
  firstFrameScope_.clear();
  removeTimerTask(firstFrameTimerId_);
  bool expected = false;
  // The exchange lets the first outcome win: after a timeout has been reported, a late first frame
  // returns here. It comes before the join time test, so an outcome without a join time uses up
  // the report too.
  if (!monitorReported_.compare_exchange_strong(expected, true) || joinRoomTimeMs_.load() == 0 || destroying_)
    return;
  const int type = streamType_.load();
  auto session = currentSession();
  // The cast gives null when there is no session or when the back-end lacks this interface, so
  // each use of leg is tested. The session pointer above keeps leg alive until the method ends.
  auto* leg = dynamic_cast<VornLegControl*>(session.get());
  if (timeoutMonoMs > 0 && leg) leg->noteFirstFrameTimerTimeout(timeoutMonoMs);
  const PhoneConfig config = configCopy();
  if (type == 3) rtc_event_trace::record(config.eventUid, config.padCode, this, "monitor_result", result);

  Json::Value report = rtcmonitor::makeReport(config.padCode, type, joinRoomTimeMs_.load(), judgeTimeMs, result);
  if (type == 4 && result == 1) {
    rtcmonitor::attachRtcMonitorData(report, detail);
  } else if (type == 4) {
    rtcmonitor::attachVornRtcMonitorFailure(report, timeoutMonoMs > 0, code, detail,
                                            leg ? leg->signalingDiagnostics() : Json::Value());
  } else if (type == 3 && result == 1) {
    const bool attached = rtcmonitor::attachRtcMonitorData(report, detail);
    info("reportRtcMonitor: Velk first frame pad={} detail attached={}", config.padCode, attached);
    if (!detail.empty() && !attached) warn("reportRtcMonitor: Velk first-frame detail is not a JSON object");
  } else if (type == 3) {
    std::string closed = detail;
    // A timeout passes no detail, so a close message that arrived earlier for the same attempt
    // explains the failure instead.
    if (closed.empty()) {
      std::lock_guard<std::mutex> lock(monitorMutex_);
      if (config.eventUid == monitorAttemptUid_) closed = pendingCloseDetail_;
    }
    rtcmonitor::attachRtcMonitorClosedData(report, closed);
  }
  postMonitorReport(utils::toJsonString(report), result);
}

// This tests destroying_ but not stopped_, so a report already queued is still sent when the
// program stops the client right after an error.
void PhoneClientImpl::postMonitorReport(std::string body, int result) {
  postClientTask([this, body = std::move(body), result] {
    if (destroying_) return;
    const std::string url = ConfigUtil::instance()->getMonitorHost() + rtcmonitor::kPath;
    debug("reportRtcMonitor url={} body={}", url, body);
    if (streamType_.load() == 3) {
      const PhoneConfig config = configCopy();
      rtc_event_trace::record(config.eventUid, config.padCode, this, "monitor_http_post", result);
    }
    // The reply is just logged and a failed post is not repeated. The callback captures nothing of
    // the client, so it does not depend on the client's members.
    http_->post(
        url, {"Content-Type: application/json; charset=utf-8"}, body,
        [](bool ok, unsigned code, const std::string& reply) {
          debug("reportRtcMonitor response: ret={} data={}", ok ? 0 : static_cast<int>(code), reply);
        },
        httpOwner_.token(), signaling_);
  });
}

}  // namespace corvane
