// The camera and microphone the leg sends to the phone, and the device lists.
#include <json/json.h>

#include "client/vorn/VornRtcClient.h"
#include "client/vorn/VornOfferText.h"
#include "core/engine/Log.h"
#include "core/media/CameraDevices.h"
#include "core/media/LocalAudioTrack.h"
#include "core/media/LocalVideoTrack.h"
#include "core/media/MacVideoCapture.h"
#include "core/media/WebrtcEngine.h"
#include "vorn/VornMessages.h"

namespace corvane {
namespace {

// These two values belong to the process and not to one client, so the last start on a client
// replaces the choice that every client reads back.
std::atomic<int> g_userCameraId{0};
std::shared_ptr<const std::string> g_userMicrophoneDeviceId = std::make_shared<const std::string>();

// Swaps in a new immutable string instead of changing the old one, so a reader on another thread
// copies either the old id or the new one, not a half-written mix.
void setUserMicrophone(const std::string& id) {
  std::atomic_store(&g_userMicrophoneDeviceId, std::make_shared<const std::string>(id));
}

}  // namespace

// The index is stored before it is checked, so a negative one can sit in the global: after
// startVideoCapture(-1) this returns 0.
int VornRtcClient::userCameraId() { return std::max(0, g_userCameraId.load()); }
std::string VornRtcClient::userMicrophoneId() { return *std::atomic_load(&g_userMicrophoneDeviceId); }

void VornRtcClient::startVideoCapture(int cameraId) {
  g_userCameraId = cameraId;
  startCameraCapture(cameraId, true);
}
void VornRtcClient::stopVideoCapture() { stopCameraCapture(true); }
void VornRtcClient::startAudioCapture(int microphoneId) {
  post([microphoneId](VornRtcClient& self) {
    // The index is looked up when the job runs. One that is out of range leaves the stored
    // microphone id as it was.
    const auto list = WebrtcEngine::getInstance()->GetAudioDeviceList();
    if (microphoneId < 0 || microphoneId >= static_cast<int>(list.size())) return;
    const auto& device = list[microphoneId];
    // A device without an id goes by its name from here on, and later starts compare this same
    // string with capturedMicrophoneId_.
    const std::string id = device.id.empty() ? device.name : device.id;
    setUserMicrophone(id);
    self.startMicCaptureInternal(id, true);
  });
}
void VornRtcClient::startAudioCaptureByDeviceId(const std::string& deviceId) {
  setUserMicrophone(deviceId);
  startMicCapture(deviceId, true);
}
void VornRtcClient::stopAudioCapture() { stopMicCapture(true); }

void VornRtcClient::startCameraCapture(int index, bool notify) {
  post([index, notify](VornRtcClient& self) { self.startCameraCaptureInternal(index, notify); });
}
void VornRtcClient::stopCameraCapture(bool notify) {
  post([notify](VornRtcClient& self) { self.stopCameraCaptureInternal(notify); });
}
void VornRtcClient::startMicCapture(const std::string& deviceId, bool notify) {
  post([deviceId, notify](VornRtcClient& self) { self.startMicCaptureInternal(deviceId, notify); });
}
void VornRtcClient::stopMicCapture(bool notify) {
  post([notify](VornRtcClient& self) { self.stopMicCaptureInternal(notify); });
}

int VornRtcClient::getCameraCount() { return static_cast<int>(MacListVideoCaptureDevices().size()); }

// On false, name and id keep what the caller had in them. The list is read afresh at each call, so
// an index may come to mean another camera.
bool VornRtcClient::getCameraInfo(int index, std::string& name, std::string& id) {
  const auto list = MacListVideoCaptureDevices();
  if (index < 0 || index >= static_cast<int>(list.size())) return false;
  name = list[index].name;
  id = list[index].id;
  return true;
}

int VornRtcClient::getMicrophoneCount() {
  return static_cast<int>(WebrtcEngine::getInstance()->GetAudioDeviceList().size());
}

bool VornRtcClient::getMicrophoneInfo(int index, std::string& name, std::string& id) {
  const auto list = WebrtcEngine::getInstance()->GetAudioDeviceList();
  if (index < 0 || index >= static_cast<int>(list.size())) return false;
  name = list[index].name;
  id = list[index].id;
  return true;
}

// The references are copied under stateMutex_ and used after its release. Callers hold
// captureMutex_ here, so the lock order is captureMutex_, then stateMutex_; the reverse could
// deadlock.
void VornRtcClient::detachSender(bool camera) {
  std::shared_ptr<rtc::RtpTransceiver> transceiver;
  std::shared_ptr<rtc::PeerConnection> peer;
  {
    std::lock_guard<std::mutex> state(stateMutex_);
    transceiver = camera ? cameraTransceiver_ : microphoneTransceiver_;
    peer = peerConnection_;
  }
  if (!transceiver || !peer) return;
  peer->detachSource(transceiver);
  transceiver->setSenderActive(false);
}

void VornRtcClient::sendInjectionNotice(const char* type, bool isOpen) {
  Json::Value event(Json::objectValue);
  event["type"] = type;
  event["isOpen"] = isOpen;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  sendControl(VornBuildBroadcast(vornoffer::eventSdk(Json::writeString(writer, event)), senderId()));
}

// notify has two jobs: it asks for the injection notice, and it marks a request that may replace a
// running device. With camera 0 on, (1, true) switches to camera 1, while (1, false) and (0, true)
// are skipped.
void VornRtcClient::startCameraCaptureInternal(int index, bool notify) {
  if (!publishOffered_ || stopped_ || terminated_ || closing_ || internalStopped_) return;
  bool wasOn;
  {
    std::lock_guard<std::mutex> lock(captureMutex_);
    wasOn = cameraCaptured_;
    if (wasOn && (!notify || index == cameraIndex_)) {
      info("VornRtcClient::startCameraCapture already on, skip (camOn=true cam={})", cameraIndex_);
      return;
    }
  }
  if (wasOn) {
    info("VornRtcClient::startCameraCapture switch device {} -> {}", cameraIndex_, index);
    // The phone already has an active camera, so a switch sends no injection notice. From here on
    // wasOn, not notify, marks the switch.
    notify = false;
  }
  info("VornRtcClient::startCameraCapture cameraId={} notifyDevice={}", index, notify);
  auto* engine = WebrtcEngine::getInstance();
  const auto devices = engine->GetVideoDeviceList();
  info("VornRtcClient::startCameraCapture devices={}", devices.size());
  // Falling back to the first camera is for a silent fresh start. With two cameras, index 5
  // becomes 0 if notify came in false and fails below if it came in true. A switch is kept out by
  // wasOn, since notify was just cleared.
  if (!notify && !wasOn && index >= static_cast<int>(devices.size())) index = 0;
  if (devices.empty() || index < 0 || index >= static_cast<int>(devices.size())) {
    error("VornRtcClient::startCameraCapture no device (list={})", devices.size());
    return;
  }
  std::lock_guard<std::mutex> lock(captureMutex_);
  std::shared_ptr<rtc::RtpTransceiver> transceiver;
  std::shared_ptr<rtc::PeerConnection> peer;
  {
    std::lock_guard<std::mutex> state(stateMutex_);
    transceiver = cameraTransceiver_;
    peer = peerConnection_;
  }
  if (!transceiver || !peer) {
    error("VornRtcClient::startVideoCapture no cam m-line (session not negotiated?)");
    return;
  }
  // Runs with captureMutex_ held, so it cannot call stopCameraCaptureInternal, which locks the
  // same mutex. A failed switch has already given up the old camera, so the sender is detached and
  // the phone is told the camera is off.
  auto cleanup = [&] {
    if (notify) sendInjectionNotice("injectionCamera", false);
    if (wasOn) {
      peer->detachSource(transceiver);
      transceiver->setSenderActive(false);
      cameraCaptured_ = false;
      declareSend("cam", false);
      sendControl(VornBuildMediaState("cameraOff", senderId(), "cam"));
    }
  };
  // Sent before the device is opened, so the failure exits from here on go through cleanup to take
  // it back.
  if (notify) sendInjectionNotice("injectionCamera", true);
  // The old track must go along with the old capturer: a track is made below when none exists, so
  // a kept one would stay bound to the source of the stopped camera.
  if (wasOn) {
    if (camera_) camera_->stop();
    camera_.reset();
    cameraTrack_.reset();
  }
  if (!camera_) camera_ = std::make_unique<MacVideoCapture>();
  if (!camera_->start(index, 640, 480, 30, engine->signaling_thread(), engine->worker_thread())) {
    camera_.reset();
    cleanup();
    return;
  }
  if (!cameraTrack_) cameraTrack_ = engine->createVideoTrack("vorn_video", camera_->source());
  if (!cameraTrack_) {
    error("VornRtcClient::startCameraCapture videoTrack is null");
    cleanup();
    return;
  }
  if (!peer->attachVideoSource(transceiver, cameraTrack_->config()).ok()) {
    error("VornRtcClient::startVideoCapture SetTrack failed");
    cleanup();
    return;
  }
  transceiver->setSenderActive(true);
  transceiver->setSenderBitrate(1500000);
  // Left alone on a switch. A refusal here is logged and does not stop the capture.
  if (!wasOn) {
    const bool ok = peer->setBitrate(300000, 1000000, std::nullopt);
    info("VornRtcClient::startCameraCapture SetBitrate start={} min={} ok={}", 1000000, 300000, ok);
  }
  cameraCaptured_ = true;
  cameraIndex_ = index;
  info("VORN CAM SENDER pad={} mid={} direction={} track={}", pad(), transceiver->mid().value_or(""),
       static_cast<int>(transceiver->direction()), cameraTrack_->id());
  info("VornRtcClient::startCameraCapture DONE camOn={} cam={}", cameraCaptured_, cameraIndex_);
  if (!wasOn) {
    declareSend("cam", true);
    sendControl(VornBuildMediaState("cameraOn", senderId(), "cam"));
  }
}

// May be called with the camera already off: release and detach run regardless, while the messages
// depend on cameraCaptured_. Once closing_ is set the device is still released, but no message is
// sent.
void VornRtcClient::stopCameraCaptureInternal(bool notify) {
  std::lock_guard<std::mutex> lock(captureMutex_);
  if (notify && cameraCaptured_ && !closing_) sendInjectionNotice("injectionCamera", false);
  if (camera_) camera_->stop();
  camera_.reset();
  cameraTrack_.reset();
  detachSender(true);
  if (cameraCaptured_ && !closing_) {
    cameraCaptured_ = false;
    declareSend("cam", false);
    sendControl(VornBuildMediaState("cameraOff", senderId(), "cam"));
  }
}

void VornRtcClient::startMicCaptureInternal(const std::string& deviceId, bool notify) {
  if (!publishOffered_ || stopped_) return;
  auto* engine = WebrtcEngine::getInstance();
  {
    std::lock_guard<std::mutex> lock(captureMutex_);
    if (terminated_ || closing_ || internalStopped_) return;
    if (microphoneCaptured_) {
      if (!notify || deviceId == capturedMicrophoneId_) {
        info("VornRtcClient::startMicCapture already on, skip (mic={})", capturedMicrophoneId_);
        return;
      }
      info("VornRtcClient::startMicCapture switch device {} -> {}", capturedMicrophoneId_, deviceId);
      // A switch changes the recording device under the track that is already attached, so the
      // sender stays as it is and the phone gets no message.
      if (engine->setVornRecordingDevice(deviceId) && engine->startVornRecording()) {
        capturedMicrophoneId_ = deviceId;
        return;
      }
      // There is no return to the previous microphone: a failed switch ends the capture and tells
      // the phone so.
      error("VornRtcClient::startMicCapture switch failed requested={}", deviceId);
      detachSender(false);
      // exchange lets just one path see true, so a hold taken by acquireVornRecording is released
      // once even when a stop and a failure path both get to it.
      if (recordingHeld_.exchange(false)) engine->releaseVornRecording();
      microphoneCaptured_ = false;
      declareSend("mic", false);
      sendControl(VornBuildMediaState("micOff", senderId(), "mic"));
      return;
    }
  }
  auto track = engine->createVornAudioTrack("vorn_audio");
  if (!track) return;
  std::lock_guard<std::mutex> lock(captureMutex_);
  // The track was created without the mutex, so another start may have finished or a shutdown
  // begun meanwhile. The checks made under the first lock no longer count.
  if (microphoneCaptured_ || terminated_ || closing_ || internalStopped_) return;
  std::shared_ptr<rtc::RtpTransceiver> transceiver;
  std::shared_ptr<rtc::PeerConnection> peer;
  {
    std::lock_guard<std::mutex> state(stateMutex_);
    transceiver = microphoneTransceiver_;
    peer = peerConnection_;
  }
  if (!transceiver || !peer) {
    error("VornRtcClient::startAudioCapture no mic m-line (session not negotiated?)");
    return;
  }
  auto cleanup = [&] {
    if (notify) sendInjectionNotice("injectionAudio", false);
    if (recordingHeld_.exchange(false)) engine->releaseVornRecording();
    microphoneCaptured_ = false;
  };
  engine->acquireVornRecording();
  recordingHeld_ = true;
  if (notify) sendInjectionNotice("injectionAudio", true);
  if (terminated_ || closing_ || internalStopped_ || !engine->setVornRecordingDevice(deviceId)) {
    cleanup();
    return;
  }
  microphoneTrack_ = track;
  if (!peer->attachAudioSource(transceiver, track->config()).ok()) {
    error("VornRtcClient::startAudioCapture SetTrack failed");
    cleanup();
    return;
  }
  transceiver->setSenderActive(true);
  if (!engine->startVornRecording()) {
    transceiver->setSenderActive(false);
    cleanup();
    return;
  }
  microphoneCaptured_ = true;
  capturedMicrophoneId_ = deviceId;
  // A shutdown can begin while recording starts, so the state is tested once more before the phone
  // hears of it. If the hold is already gone, the exchange in cleanup sees false and skips a
  // second release.
  if (terminated_ || closing_ || internalStopped_ || !recordingHeld_) {
    transceiver->setSenderActive(false);
    cleanup();
    return;
  }
  declareSend("mic", true);
  sendControl(VornBuildMediaState("micOn", senderId(), "mic"));
  info("VornRtcClient::startMicCapture DONE id={}", deviceId);
}

void VornRtcClient::stopMicCaptureInternal(bool notify) {
  std::lock_guard<std::mutex> lock(captureMutex_);
  // Kept because the flag is cleared before the last messages go out. Stopping a microphone that
  // was off sends nothing but still detaches the sender.
  const bool wasOn = microphoneCaptured_;
  if (wasOn && notify) sendInjectionNotice("injectionAudio", false);
  if (recordingHeld_.exchange(false)) WebrtcEngine::getInstance()->releaseVornRecording();
  microphoneCaptured_ = false;
  detachSender(false);
  if (wasOn) {
    declareSend("mic", false);
    sendControl(VornBuildMediaState("micOff", senderId(), "mic"));
  }
}

// Runs after the control channel opens, when the transceivers may belong to a new peer connection.
// Devices and tracks are kept; their attachment to the senders is made again.
void VornRtcClient::restoreCaptureSenders() {
  std::shared_ptr<LocalVideoTrack> video;
  std::shared_ptr<LocalAudioTrack> audio;
  bool cameraOn;
  {
    // This lock must end before the fallbacks below, since the stop methods take captureMutex_
    // themselves.
    std::lock_guard<std::mutex> lock(captureMutex_);
    cameraOn = cameraCaptured_;
    video = cameraTrack_;
    audio = microphoneTrack_;
  }
  std::shared_ptr<rtc::RtpTransceiver> camera, microphone;
  std::shared_ptr<rtc::PeerConnection> peer;
  {
    std::lock_guard<std::mutex> state(stateMutex_);
    camera = cameraTransceiver_;
    microphone = microphoneTransceiver_;
    peer = peerConnection_;
  }
  if (cameraOn) {
    if (video && camera && peer && peer->attachVideoSource(camera, video->config()).ok()) {
      camera->setSenderActive(true);
      camera->setSenderBitrate(1500000);
      info("VORN capture reattached pad={} track=cam", pad());
    } else {
      warn("VORN capture reattach failed pad={} track=cam", pad());
      // The phone would otherwise go on counting the camera as on. Passing false leaves out the
      // injection notice, but the declaration and cameraOff still go out.
      stopCameraCaptureInternal(false);
    }
  }
  if (microphoneCaptured_) {
    if (audio && microphone && peer && peer->attachAudioSource(microphone, audio->config()).ok()) {
      microphone->setSenderActive(true);
      info("VORN capture reattached pad={} track=mic", pad());
    } else {
      warn("VORN capture reattach failed pad={} track=mic", pad());
      stopMicCaptureInternal(false);
    }
  }
}

}  // namespace corvane
