/*
 * Feeds the local camera and microphone into a peer connection. The first successful start of each
 * kind creates a track and a send-only transceiver and returns true, which tells the caller to
 * negotiate; later starts reuse them and return false. The mutex guards the capture, tracks and
 * senders, while the hold on the engine's recording gate is an atomic flag, so it can be dropped
 * with or without the mutex held.
 */
#include "client/p2p/LocalMedia.h"

#include "core/engine/Log.h"
#include "core/media/WebrtcEngine.h"

#include <gst/gst.h>

#include <algorithm>
#include <set>
#include <sstream>

namespace corvane::p2p {

namespace {

// The payload types the m-lines of a description use.
std::set<int> usedPayloadTypes(const std::string& sdp) {
  std::set<int> used;
  std::istringstream lines(sdp);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("m=", 0) != 0) continue;
    std::istringstream fields(line);
    std::string field;
    // Fields 0 to 2 are the media kind, port and protocol, so formats begin at index 3: "m=audio 9
    // UDP/TLS/RTP/SAVPF 111 63" yields 111 and 63. The digit test skips names such as
    // webrtc-datachannel, on which stoi would throw.
    for (int i = 0; fields >> field; ++i)
      if (i >= 3 && std::all_of(field.begin(), field.end(), ::isdigit)) used.insert(std::stoi(field));
  }
  return used;
}

// A track is sent on a send-only m-line of its own. In one bundle the phone tells
// the streams apart by payload type, so the new line takes a type no line uses yet.
std::shared_ptr<rtc::RtpTransceiver> addSender(rtc::PeerConnection& connection, rtc::MediaKind kind) {
  std::set<int> used;
  if (auto remote = connection.remoteDescription()) used = usedPayloadTypes(remote->sdp);
  // The local description counts as well, since it can hold lines for tracks added earlier from
  // this side.
  if (auto local = connection.localDescription()) {
    const auto more = usedPayloadTypes(local->sdp);
    used.insert(more.begin(), more.end());
  }
  // With 96, 97 and 98 in use the new line gets 99.
  int payloadType = 96;
  while (payloadType <= 127 && used.count(payloadType)) ++payloadType;
  if (payloadType > 127) {  // the upper dynamic range is full: the lower one
    payloadType = 35;
    while (payloadType < 64 && used.count(payloadType)) ++payloadType;
  }
  rtc::RtpCodec codec;
  codec.kind = kind;
  codec.payloadType = payloadType;
  if (kind == rtc::MediaKind::kVideo) {
    codec.name = "VP8";  // what every phone's WebRTC stack decodes
  } else {
    codec.name = "opus";
    codec.clockRate = 48000;
    codec.channels = 2;
  }
  rtc::TransceiverInit init;
  init.direction = rtc::Direction::kSendOnly;
  init.codecs = {codec};
  auto sender = connection.addTransceiver(kind, init);
  // The line's media stream: webrtcbin writes it into the a=msid of the offer.
  if (sender && sender->sinkPad() && g_object_class_find_property(G_OBJECT_GET_CLASS(sender->sinkPad()), "msid"))
    g_object_set(sender->sinkPad(), "msid", LocalMedia::kStreamId, nullptr);
  return sender;
}

}  // namespace

LocalMedia::~LocalMedia() {
  // Must come before the lock: stopAudio takes the same non-recursive mutex and would deadlock
  // under it.
  stopAudio();
  std::lock_guard<std::mutex> lock(mediaMutex_);
  // The tracks go before the capture, because the video track was built on the capture's source.
  localVideoTrack_.reset();
  localAudioTrack_.reset();
  videoCapture_.reset();
}

bool LocalMedia::startVideo(rtc::PeerConnection& connection, int cameraId) {
  WebrtcEngine* engine = WebrtcEngine::getInstance();
  const auto videoList = engine->GetVideoDeviceList();
  debug("WebrtcClient::startVideoCapture: cameraId={} videoList.size()={}\n", cameraId, videoList.size());
  if (cameraId < 0 || cameraId >= static_cast<int>(videoList.size())) {
    warn("WebrtcClient::startVideoCapture: skip (empty list or cameraId out of range)\n");
    return false;
  }
  std::lock_guard<std::mutex> lock(mediaMutex_);
  if (!videoCapture_) videoCapture_ = std::make_unique<MacVideoCapture>();
  if (!videoCapture_->start(cameraId, 1280, 720, 30, engine->signaling_thread(), engine->worker_thread())) {
    error("WebrtcClient::startVideoCapture: MacVideoCapture::start failed\n");
    videoCapture_.reset();
    return false;
  }
  if (localVideoTrack_) return false;  // the restarted capture feeds the track already there
  auto track = engine->createVideoTrack(kVideoTrackId, videoCapture_->source());
  auto sender = track ? addSender(connection, rtc::MediaKind::kVideo) : nullptr;
  if (!sender || !connection.attachVideoSource(sender, track->config()).ok()) {
    error("WebrtcClient::startVideoCapture: AddTrack failed\n");
    return false;
  }
  // Stored only once the source is attached, so a set track means that its sender is wired and a
  // restart needs no new offer.
  localVideoTrack_ = std::move(track);
  videoSender_ = std::move(sender);
  return true;
}

// Track and sender stay in place, so the next startVideo only restarts the capture and returns
// false.
void LocalMedia::stopVideo() {
  std::lock_guard<std::mutex> lock(mediaMutex_);
  if (videoCapture_) videoCapture_->stop();
}

bool LocalMedia::startAudio(rtc::PeerConnection& connection, const std::string& deviceId) {
  // The exchange makes repeated starts take the gate once, matching the single release in
  // releaseHold.
  if (!legacyRecordingHeld_.exchange(true)) WebrtcEngine::getInstance()->acquireLegacyRecording();
  // Runs before the lock because the failure path calls stopAudio, which locks the mutex itself.
  if (!openMicrophone(deviceId)) {
    stopAudio();
    return false;
  }
  std::lock_guard<std::mutex> lock(mediaMutex_);
  if (localAudioTrack_) {
    // Undoes the setSenderActive(false) of an earlier stopAudio; the m-line already exists, so no
    // offer is needed.
    if (audioSender_) audioSender_->setSenderActive(true);
    return false;
  }
  auto track = WebrtcEngine::getInstance()->createAudioTrack(kAudioTrackId);
  auto sender = track ? addSender(connection, rtc::MediaKind::kAudio) : nullptr;
  if (!sender || !connection.attachAudioSource(sender, track->config()).ok()) {
    // Calls releaseHold and not stopAudio, as the mutex is already held here.
    releaseHold();
    return false;
  }
  localAudioTrack_ = std::move(track);
  audioSender_ = std::move(sender);
  return true;
}

bool LocalMedia::openMicrophone(const std::string& deviceId) {
  WebrtcEngine* engine = WebrtcEngine::getInstance();
  auto device = engine->legacyRecordingGate;
  if (!device || !engine->selectRecordingDevice(deviceId, false)) return false;
  // Recording must be initialized before it starts. Each step is skipped when already done, so a
  // second start with the microphone running succeeds.
  if (!device->RecordingIsInitialized() && device->InitRecording() != 0) return false;
  return device->Recording() || device->StartRecording() == 0;
}

void LocalMedia::stopAudio() {
  {
    std::lock_guard<std::mutex> lock(mediaMutex_);
    if (localAudioTrack_ && audioSender_) audioSender_->setSenderActive(false);
  }
  releaseHold();
}

void LocalMedia::releaseHold() {
  // Only the caller that finds the flag set releases the gate, so repeated stops release it once.
  if (legacyRecordingHeld_.exchange(false)) WebrtcEngine::getInstance()->releaseLegacyRecording();
}

void LocalMedia::releaseAudioTrack() {
  std::lock_guard<std::mutex> lock(mediaMutex_);
  localAudioTrack_.reset();
  audioSender_.reset();
}

}  // namespace corvane::p2p
