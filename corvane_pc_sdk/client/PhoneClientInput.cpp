// The input and control operations of PhoneClientImpl. Messages are built
// and sent on the signalling thread; without a session, gestures are dropped
// and everything else waits in the pre-session queue.
#include "client/PhoneClientImpl.h"
#include "core/engine/Log.h"
#include "corvane/Diagnostics.h"

#include <rtc/TaskThread.h>

namespace corvane {
namespace {

// The later steps are multiples of this, all counted from the moment shake() runs: 100, 200 and
// 300 ms.
constexpr int kShakeStepMs = 100;

struct ShakeStep {
  float x, y, z;
};
// One row per step. shake() runs the indices 0 to 3, so adding or removing a row means changing
// its loop bound as well.
const ShakeStep kShakeSteps[] = {
    {18.140408f, -13.018726f, 14.384073f},
    {-18.2266f, 12.674904f, 0.493712f},
    {-18.2266f, 14.300858f, 14.386272f},
    {13.803864f, -12.225403f, 13.758541f},
};
// Each step sends its row once under each of these names, so one full shake comes to 4 x 3 = 12
// messages.
const char* const kShakeSensors[] = {"gyroscope", "gravity", "acceleration"};

}  // namespace

// The queue entry is stamped with the wall clock because its lifetime is counted from that stamp
// when the queue is replayed. The activity time is in whole seconds and is updated in both cases.
void PhoneClientImpl::sendMessage(const std::string& json, bool groupFlag) {
  lastActivitySec_ = time_->wallMs() / 1000;
  // The local shared pointer keeps the session alive for the length of the call, even if another
  // thread resets session_ meanwhile.
  if (auto session = currentSession()) {
    session->sendMessage(json, groupFlag);
    return;
  }
  preSessionQueue_.push(time_->wallMs(), json, groupFlag);
}

// Unlike sendMessage, this drops the text when there is no session: a queue entry has no field for
// a pod id.
void PhoneClientImpl::sendUserMessage(const std::string& podId, const std::string& text) {
  lastActivitySec_ = time_->wallMs() / 1000;
  if (auto session = currentSession()) session->sendUserMessage(podId, text);
}

// The build function runs later, on the signalling thread, so callers capture their arguments by
// value. logName is kept as a bare pointer until then and must outlive the task, as the string
// literals passed here do; null skips the log line.
void PhoneClientImpl::postMessage(std::function<std::string()> build, const char* logName) {
  postClientTask([this, build = std::move(build), logName] {
    if (logName) debug("PhoneClientImpl::{}", logName);
    sendMessage(build(), false);
  });
}

void PhoneClientImpl::sendKeyCode(int action, int code) {
  postMessage([action, code] { return input::keystrokePc(action, code); });
}

void PhoneClientImpl::sendKeyCode(int code) {
  postMessage([code] { return input::keystroke(code); });
}

void PhoneClientImpl::sendInputText(const std::string& text) {
  postMessage([text] { return input::inputBox(text); }, "sendInputText");
}

void PhoneClientImpl::sendInputText(const std::string& podId, const std::string& text) {
  postClientTask([this, podId, text] {
    debug("PhoneClientImpl::sendInputText to pod={}", podId);
    sendUserMessage(podId, input::inputBox(text));
  });
}

void PhoneClientImpl::setVideoLevel(int resolution, int fps, int bitrate) {
  postMessage([=] { return input::eventSdk(input::videoLevel(resolution, fps, bitrate)); });
}

void PhoneClientImpl::screenshot(bool local) {
  (void)local;  // the phone takes the same request either way
  postMessage([] { return input::eventSdk(input::localScreenshot()); });
}

// The request to the phone goes through sendMessage and so waits in the queue if there is no
// session. The switch on the session itself applies to stream type 4 alone and is not queued.
// enableVideo works the same way.
void PhoneClientImpl::enableAudio(bool enable) {
  postClientTask([this, enable] {
    sendMessage(input::eventSdk(input::openAudio(enable)), false);
    auto session = currentSession();
    if (session && streamType_.load() == 4) session->enableAudio(enable);
  });
}

void PhoneClientImpl::enableVideo(bool enable) {
  postClientTask([this, enable] {
    sendMessage(input::eventSdk(input::openPublicVideo(enable)), false);
    auto session = currentSession();
    if (session && streamType_.load() == 4) session->enableVideo(enable);
  });
}

void PhoneClientImpl::enableBlow(bool enable) {
  postMessage([enable] { return input::eventSdk(input::openAudioInjection(enable)); });
}

void PhoneClientImpl::sendCommand(const std::string& cmd) {
  postMessage([cmd] { return input::eventSdk(input::inputAdb(cmd)); }, "sendCommand");
}

void PhoneClientImpl::startInjectVideoStream(const std::string& file, bool isLoop) {
  postMessage([file, isLoop] { return input::eventSdk(input::startVideoInjection(file, isLoop)); },
              "startInjectVideoStream");
}

void PhoneClientImpl::stopInjectVideoStream() {
  postMessage([] { return input::eventSdk(input::stopVideoInjection()); }, "stopInjectVideoStream");
}

void PhoneClientImpl::InjectVideoStats() {
  postMessage([] { return input::eventSdk(input::injectionVideoStats()); }, "InjectVideoStats");
}

void PhoneClientImpl::shake(float x, float y, float z, const std::string& sensorType) {
  sendMessage(input::eventSdk(input::sensor(x, y, z, sensorType)), false);
}

// The step is a zero-based index into kShakeSteps and is not checked, so callers must stay within
// 0 to 3.
void PhoneClientImpl::shakeStep(int step) {
  const ShakeStep& values = kShakeSteps[step];
  for (const char* sensor : kShakeSensors) shake(values.x, values.y, values.z, sensor);
}

// Step 1 at once, steps 2 to 4 through the timer 100 ms apart, so the shared
// signalling thread is never put to sleep.
void PhoneClientImpl::shake() {
  postClientTask([this] {
    shakeStep(0);
    // All three timers are set now rather than each step setting the next, so a late step does not
    // push back the ones after it.
    for (int step = 1; step < 4; ++step)
      time_->addTask(kShakeStepMs * step, timerCallback(clientScope_, [this, step] { shakeStep(step); }), 0);
  });
}

// Takes the session as a parameter so that a gesture is mapped by the same session its caller has
// just checked, not by one that replaced it.
PhoneSession::VideoPoint PhoneClientImpl::mapPoint(PhoneSession& session, int x, int y, int width,
                                                   int height) const {
  PhoneSession::TouchPoint point;
  point.x = static_cast<float>(x);
  point.y = static_cast<float>(y);
  point.viewWidth = width;
  point.viewHeight = height;
  point.autoOrient = 1;
  return session.mapTouchToVideo(point);
}

// Looks the session up afresh, because the one that took a touch may be gone or replaced when the
// hold timer fires. Without a session the answer is false.
bool PhoneClientImpl::takesBatches() const {
  auto session = currentSession();
  return session && session->supportsGestureBatch();
}

void PhoneClientImpl::sendHeld(const std::vector<std::string>& texts) {
  for (const auto& text : texts) sendMessage(text, false);
}

// The point is mapped first because the gesture text carries video coordinates. The coalescer then
// gets both the text and the point, and its answer says which texts go out now, in order, and
// whether a hold timer is needed to release the rest.
void PhoneClientImpl::sendTouchEvent(int action, int x, int y, int width, int height) {
  postClientTask([=] {
    auto session = currentSession();
    if (!session) return;
    const auto point = mapPoint(*session, x, y, width, height);
    std::string json = input::gesture(action, point, time_->steadyMs(), draw_);
    auto step = touches_.touch(action, static_cast<float>(point.x), static_cast<float>(point.y), std::move(json),
                               session->supportsGestureBatch());
    sendHeld(step.send);
    if (step.armTimer) armHoldTimer(step.sequence);
  });
}

// Sends what the coalescer still holds if no later touch has released it. The sequence number goes
// back to the coalescer on firing, so it can tell which hold the timer belongs to.
void PhoneClientImpl::armHoldTimer(int64_t sequence) {
  auto token = attemptToken();
  rtc::TaskThread* thread = signaling_;
  // The attempt token is read here a second time because the attempt may end after the timer has
  // posted this task but before the task runs.
  auto flush = clientScope_.guard([this, token, sequence] {
    if (token->load()) sendHeld(touches_.timerFired(sequence, takesBatches()));
  });
  // The timer callback only posts the flush and does not touch the client itself. That keeps the
  // coalescer's state on the signalling thread, where sendTouchEvent also uses it, so it needs no
  // lock.
  time_->addTask(TouchCoalescer::kHoldMs,
                 [token, thread, flush] {
                   if (token->load()) thread->post(flush);
                 },
                 0);
}

void PhoneClientImpl::sendSwipe(int action, int x, int y, int width, int height, int swipe) {
  postClientTask([=] {
    auto session = currentSession();
    if (!session) return;
    sendMessage(input::swipe(action, mapPoint(*session, x, y, width, height), swipe, draw_), false);
  });
}

void PhoneClientImpl::sendMultiEvent(std::string key, int action, int x, int y, int width, int height) {
  postClientTask([=] {
    auto session = currentSession();
    if (!session) return;
    // Engine type 3 is given the untouched view coordinates and view size, so mapPoint must not be
    // applied before this branch.
    if (session->getEngineType() == 3) {
      session->sendMultiTouchEvent(key, action, x, y, width, height);
      return;
    }
    // The tracker combines this pointer with the others it knows by key. An empty text means there
    // is nothing to send for this event.
    const std::string text = pointers_.apply(key, action, mapPoint(*session, x, y, width, height), draw_);
    if (!text.empty()) sendMessage(text, false);
  });
}

// Leaves a trail of records: the request on the calling thread, then one on each side of the
// session call. A dispatch record without its dispatched partner therefore marks a call that did
// not return.
void PhoneClientImpl::startVideoCapture(int cameraId) {
  const auto type = static_cast<uint64_t>(streamType_.load());
  diagnostics::record("camera_start_request", this, static_cast<uint64_t>(cameraId), type);
  postClientTask([this, cameraId] {
    // Read again because the stream type can change between the request and the moment this task
    // runs.
    const auto type = static_cast<uint64_t>(streamType_.load());
    auto session = currentSession();
    if (!session) {
      diagnostics::record("camera_start_no_client", this, static_cast<uint64_t>(cameraId), type);
      return;
    }
    diagnostics::record("camera_start_dispatch", session.get(), static_cast<uint64_t>(cameraId), type);
    session->startVideoCapture(cameraId);
    diagnostics::record("camera_start_dispatched", session.get(), static_cast<uint64_t>(cameraId), type);
  });
}

void PhoneClientImpl::stopVideoCapture() {
  diagnostics::record("camera_stop_request", this, 0, static_cast<uint64_t>(streamType_.load()));
  postClientTask([this] {
    const auto type = static_cast<uint64_t>(streamType_.load());
    auto session = currentSession();
    if (!session) {
      diagnostics::record("camera_stop_no_client", this, 0, type);
      return;
    }
    diagnostics::record("camera_stop_dispatch", session.get(), 0, type);
    session->stopVideoCapture();
    diagnostics::record("camera_stop_dispatched", session.get(), 0, type);
  });
}

// The copying capture also copies arguments that came in by reference, such as the device id, so
// they outlive the caller. Without a session the call is dropped and not repeated later.
#define CRV_SESSION_CALL(call)                           \
  postClientTask([=] {                                   \
    if (auto session = currentSession()) session->call; \
  })

void PhoneClientImpl::publishStream(int type) { CRV_SESSION_CALL(publishStream(type)); }
void PhoneClientImpl::unPublishStream(int type) { CRV_SESSION_CALL(unPublishStream(type)); }
void PhoneClientImpl::startAudioCapture(int microphoneId) { CRV_SESSION_CALL(startAudioCapture(microphoneId)); }
void PhoneClientImpl::stopAudioCapture() { CRV_SESSION_CALL(stopAudioCapture()); }
void PhoneClientImpl::startAudioCaptureByDeviceId(const std::string& deviceId) {
  CRV_SESSION_CALL(startAudioCaptureByDeviceId(deviceId));
}

#undef CRV_SESSION_CALL

// The queries wait for the signalling thread; they must not be called on a
// thread that the signalling thread itself waits for.
int PhoneClientImpl::getCameraCount() {
  // For type 4 the session is asked directly on the calling thread; other types go through the
  // signalling thread. No session, or a blocking call that yields no value, counts as 0 cameras.
  if (streamType_.load() == 4) {
    auto session = currentSession();
    return session ? session->getCameraCount() : 0;
  }
  return signaling_
      ->blockingCall([this] {
        auto session = currentSession();
        return session ? session->getCameraCount() : 0;
      })
      .value_or(0);
}

bool PhoneClientImpl::getCameraInfo(int index, std::string& name, std::string& id) {
  // From another thread the method calls itself on the signalling thread, where this test then
  // fails and the query runs. Capturing by reference works because the caller waits here until
  // name and id are filled in.
  if (!onSignalingThread())
    return signaling_->blockingCall([&] { return getCameraInfo(index, name, id); }).value_or(false);
  auto session = currentSession();
  const bool found = session && session->getCameraInfo(index, name, id);
  debug("PhoneClientImpl::getCameraInfo {} {} {}", found, name, id);
  return found;
}

int PhoneClientImpl::getMicrophoneCount() {
  if (!onSignalingThread()) return signaling_->blockingCall([this] { return getMicrophoneCount(); }).value_or(0);
  auto session = currentSession();
  return session ? session->getMicrophoneCount() : 0;
}

bool PhoneClientImpl::getMicrophoneInfo(int index, std::string& name, std::string& id) {
  // The same hop as in getCameraInfo. False covers three cases: no session, an index the session
  // does not accept, and a blocking call without a result.
  if (!onSignalingThread())
    return signaling_->blockingCall([&] { return getMicrophoneInfo(index, name, id); }).value_or(false);
  auto session = currentSession();
  return session && session->getMicrophoneInfo(index, name, id);
}

}  // namespace corvane
