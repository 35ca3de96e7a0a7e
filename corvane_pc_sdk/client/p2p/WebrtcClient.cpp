/*
 * Runs one peer-to-peer phone session: a websocket carries offers, answers and candidates, and the
 * peer connection they set up carries video, sound and data channel messages. The phone's offer
 * creates the connection and is answered; starting a camera or microphone later sends an offer
 * from this side. Most WebRTC callbacks copy their arguments and go through post() to the
 * signaling thread, where a task runs only while the session still exists. start() must come
 * first, since it stores the ICE servers and opens the socket.
 */
#include "client/p2p/WebrtcClient.h"

#include "client/InputMessages.h"
#include "client/JsonText.h"
#include "client/SignallingAddress.h"
#include "client/p2p/SignallingMessages.h"
#include "client/p2p/TouchMapping.h"
#include "core/engine/JsonRead.h"
#include "core/engine/Log.h"
#include "core/engine/utils.h"
#include "core/media/CameraDevices.h"
#include "core/media/WebrtcEngine.h"
#include "corvane/Diagnostics.h"
#include "rtc/TaskThread.h"
#include "rtc/VideoReceiveStream.h"

namespace corvane {

namespace {

using diagnostics::RtcResource;

std::vector<rtc::IceServer> parseServers(const std::string& text, bool withCredentials) {
  std::vector<rtc::IceServer> servers;
  Json::Value list;
  // Text that is empty, unreadable or not an array gives an empty list, so the session goes on
  // without these servers.
  if (text.empty() || !parseJson(text, list) || !list.isArray())
    return servers;
  for (const auto& entry : list) {
    // Reading a named member of a non-object would make jsoncpp throw, so such entries are
    // skipped.
    if (!entry.isObject()) continue;
    rtc::IceServer server;
    std::string uri;
    readText(entry, "uri", uri);
    server.urls.push_back(uri);
    if (withCredentials) {
      readText(entry, "username", server.username);
      readText(entry, "pwd", server.password);
    }
    servers.push_back(std::move(server));
  }
  return servers;
}

}  // namespace

// The session has to be owned by a shared_ptr, because post() relies on weak_from_this(). A null
// group is replaced by the do-nothing route, which lets the rest of the class call group_ without
// a check.
std::shared_ptr<WebrtcClient> WebrtcClient::create(const PhoneConfig& config, std::shared_ptr<GroupRoute> group) {
  return std::shared_ptr<WebrtcClient>(new WebrtcClient(config, group ? std::move(group) : GroupRoute::none()));
}

WebrtcClient::WebrtcClient(const PhoneConfig& config, std::shared_ptr<GroupRoute> group)
    : diagnosticsSequence_(diagnostics::resourceAcquired(RtcResource::WebrtcClient, this)),
      thread_(WebrtcEngine::getInstance()->signaling_thread()),
      group_(std::move(group)),
      frameSink_(std::make_unique<VideoSinkWebrtc>()),
      config_(config) {
  // No first-frame event of its own in this back-end: the first decoded frame of
  // the connection stands for it, so the window's loading state ends.
  frameSink_->onFirstFrame = [this](int, int, std::string_view) {
    // The observer is loaded when the task runs, not when the frame arrives, so one that was
    // cleared in between is not called.
    post([](WebrtcClient& self) {
      if (auto* observer = self.observer_.load()) observer->onFirstVideoFrame();
    });
  };
}

// Callbacks that still arrive while this runs end in post(), whose weak pointer can no longer be
// locked, so their tasks are dropped.
WebrtcClient::~WebrtcClient() {
  // The socket's thread ends first, then nothing of the connection calls back.
  pendingRemoteCandidates_.clear();
  signalling_.reset();
  if (peerConnection_) peerConnection_->close();
  std::vector<std::shared_ptr<rtc::DataChannel>> channels;
  {
    // The list is swapped out under the lock and the channels are unregistered after it, so no
    // foreign code runs while the mutex is held.
    std::lock_guard<std::mutex> lock(channelsMutex_);
    channels.swap(phoneChannels_);
  }
  for (auto& channel : channels) channel->unregisterObserver();
  // The streams hold a raw pointer to the frame sink, so it must be taken off them before the
  // members are destroyed.
  for (auto& transceiver : remoteVideo_)
    if (auto stream = transceiver->videoReceiveStream()) stream->removeSink(frameSink_.get());
  remoteVideo_.clear();
  chatChannel_.reset();
  frameSink_->setVideoRenderSink(nullptr);
  frameSink_->setOverlayRenderSink(nullptr);
  iceServers_.clear();
  peerConnection_.reset();
  diagnostics::resourceReleased(RtcResource::WebrtcClient, this, diagnosticsSequence_);
}

// Queues a task on the signaling thread with a weak reference, so waiting tasks do not prolong the
// session's life. While a task runs, the locked pointer keeps the session alive.
void WebrtcClient::post(std::function<void(WebrtcClient&)> task) {
  thread_->post([weak = weak_from_this(), task = std::move(task)] {
    if (auto self = weak.lock()) task(*self);
  });
}

void WebrtcClient::start(const std::string&, const std::string&, const std::string& a3, const std::string&,
                         const std::string& a5, const std::string& a6, const std::string& a7) {
  // Cleared first so that a second start does not add the servers twice. The list must be filled
  // before the socket starts, because the first offer builds the connection from it.
  iceServers_.clear();
  // Only the second list is read with user name and password; entries of the first go in without
  // them.
  for (auto& server : parseServers(a6, false)) iceServers_.push_back(std::move(server));
  for (auto& server : parseServers(a7, true)) iceServers_.push_back(std::move(server));
  // The path carries the room token: this address is never logged.
  const std::string url = signallingBaseUrl(a5) + "/" + a3;
  // The socket's tasks are queued on the same thread as those of post(), so both kinds run there
  // one after another. The lambda captures the thread and not the session.
  signalling_ = std::make_unique<Websocket>(static_cast<WebsocketMessageObserver*>(this), [thread = thread_](Websocket::Task task) {
    thread->post(std::move(task));
  });
  signalling_->setUrl(url);
  signalling_->start();
}

void WebrtcClient::stop() {
  debug("WebrtcClient::stop");
  // The socket goes first, so no new offer comes in during the shutdown, and sendWSMessage drops
  // what would still be sent.
  signalling_.reset();
  stopVideoCapture();
  stopAudioCapture();
  // Closed but not reset: the pointer stays set until the session is destroyed.
  if (peerConnection_) peerConnection_->close();
}

void WebrtcClient::setSessionObserver(SessionObserver* observer) {
  debug("WebrtcClient::setSessionObserver");
  // The pointer is not owned. Null is allowed, since each use tests it.
  observer_ = observer;
}

void WebrtcClient::setVideoSink(VideoRenderSink* sink) {
  debug("WebrtcClient::setVideoSink");
  frameSink_->setVideoRenderSink(sink);
}

void WebrtcClient::setOverlayVideoSink(VideoRenderSink* sink) { frameSink_->setOverlayRenderSink(sink); }

// ---- signalling ----

void WebrtcClient::OnOpen() {
  if (auto* observer = observer_.load()) observer->onWSStatus("open");
}

// The words are paired crosswise on purpose: the owners read them so.
void WebrtcClient::OnClose() {
  if (auto* observer = observer_.load()) observer->onWSStatus("fail");
}

void WebrtcClient::OnFail() {
  if (auto* observer = observer_.load()) observer->onWSStatus("close");
}

void WebrtcClient::OnMessage(const std::string& message) {
  p2p::ServerFrame frame;
  if (!p2p::parseServerFrame(message, frame)) return;
  // Both join events set remoteUserId_, the addressee of each outgoing frame. If the list on
  // joining names A and then B, B is taken, and a user who joins later replaces B. A
  // "userExitRoom" keeps the id and has its own branch so that it is not logged as unsupported.
  if (frame.event == "ownJoinRoom") {
    std::string userId;
    if (p2p::lastJoinedUser(frame.data, userId)) remoteUserId_ = userId;
  } else if (frame.event == "otherUserJoinRoom") {
    std::string userId;
    if (p2p::otherJoinedUser(frame.data, userId)) remoteUserId_ = userId;
  } else if (frame.event == "userExitRoom") {
  } else if (frame.event == "specifiedMsg") {
    onSpecifiedMessage(frame.data);
  } else {
    error("{} not support event", frame.event);
  }
}

void WebrtcClient::onSpecifiedMessage(const std::string& data) {
  p2p::SpecifiedMessage message;
  if (!p2p::parseSpecifiedMessage(data, message)) return;
  if (message.key == "offer") {
    // Only a plain offer may create the connection. A "re_offer" or an answer refers to an
    // existing one, and setRemoteSdp drops it when there is none.
    if (!peerConnection_) createPeerConnection();
    setRemoteSdp("offer", message.value);
  } else if (message.key == "re_offer") {
    setRemoteSdp("offer", message.value);
  } else if (message.key == "answer" || message.key == "re_answer") {
    setRemoteSdp("answer", message.value);
  } else if (message.key == "ice_candidate") {
    setRemoteIce(message.value);
  }
}

void WebrtcClient::sendWSMessage(const std::string& payload) {
  // A description or candidate may be finished after stop() has removed the socket.
  if (!signalling_) return;
  debug("WebrtcClient::sendWSMessage to the room");  // descriptions and candidates stay out of the log
  signalling_->send(p2p::outgoingFrame(payload, remoteUserId_));
}

// ---- offer and answer ----

void WebrtcClient::createPeerConnection() {
  // The audio sender belongs to the previous connection. If it were kept, startAudio would just
  // enable it again and return false, and no offer would be sent.
  localMedia_.releaseAudioTrack();
  rtc::Configuration configuration;
  configuration.iceServers = iceServers_;
  // Silent past the far side's longest RTCP gap (7.5 s), so a phone that
  // pauses its picture is not taken for gone; failed after 15 s.
  configuration.iceConnectionReceivingTimeoutMs = 8000;
  configuration.iceInactiveTimeoutMs = 15000;
  rtc::RtcError failure;
  auto connection = WebrtcEngine::getInstance()->createPeerConnection(configuration, static_cast<rtc::PeerConnectionObserver*>(this), false, &failure);
  if (peerConnection_) peerConnection_->close();
  // Assigned even when creation failed; the null pointer then makes the other methods return
  // early.
  peerConnection_ = connection;
  if (!peerConnection_) {
    error("WebrtcClient::createPeerConnection failed {}", failure.message);
    return;
  }
  // sendMessage uses this channel for the phone; until it exists, messages go through the group
  // route.
  chatChannel_ = peerConnection_->createDataChannel("chat", rtc::DataChannelInit{});
}

void WebrtcClient::setRemoteSdp(const std::string& type, const std::string& valueText) {
  if (!peerConnection_) return;
  rtc::SessionDescription description;
  if (type == "offer") {
    description.type = rtc::SdpType::kOffer;
  } else if (type == "answer") {
    description.type = rtc::SdpType::kAnswer;
  } else {
    error("Unsupported sdp type {}", type);
    return;
  }
  if (!p2p::readDescription(valueText, description.sdp)) {
    error("WebrtcClient: the remote description did not parse");
    return;
  }
  // A session description begins with its version line, so other text is refused before it reaches
  // the connection.
  if (description.sdp.rfind("v=", 0) != 0) {
    error("CreateSessionDescription faild {}", "not a session description");
    return;
  }
  const bool offer = description.type == rtc::SdpType::kOffer;
  // The result is handed to the signaling thread, together with the flag that says whether an
  // answer is due.
  peerConnection_->setRemoteDescription(description, [this, offer](const rtc::RtcError& result) {
    post([result, offer](WebrtcClient& self) { self.OnSetRemoteDescriptionComplete(result, offer); });
  });
}

void WebrtcClient::OnSetRemoteDescriptionComplete(const rtc::RtcError& result, bool offer) {
  if (!peerConnection_) return;
  // The queued candidates stay queued on failure and are added after the next description that
  // succeeds.
  if (!result.ok()) {
    error("SetRemoteDescription faild {}", result.message);
    return;
  }
  debug("SetRemoteDescription success, processing {} pending ice candidates", pendingRemoteCandidates_.size());
  // Moved out before the loop, so the member is already empty while the candidates are added.
  auto held = std::move(pendingRemoteCandidates_);
  pendingRemoteCandidates_.clear();
  for (const auto& candidate : held) addRemoteCandidate(candidate);
  // The description just set (the current one may still be the last answer).
  if (offer) {
    debug("remote description is offer, creating answer");
    createDescription(false);
  }
}

void WebrtcClient::setRemoteIce(const std::string& valueText) {
  if (!peerConnection_) return;
  rtc::IceCandidate candidate;
  if (!p2p::readRemoteCandidate(valueText, candidate)) return;
  if (candidate.candidate.empty()) {
    debug("Can't parse received candidate message SdpParseError was: {}", "empty candidate line");
    return;
  }
  // A candidate can arrive ahead of its description, and the connection cannot take it until then.
  // It waits in the queue, which OnSetRemoteDescriptionComplete empties.
  if (peerConnection_->remoteDescription()) {
    addRemoteCandidate(candidate);
    return;
  }
  debug("remote description not set, queueing ice candidate");
  pendingRemoteCandidates_.push_back(std::move(candidate));
}

void WebrtcClient::addRemoteCandidate(const rtc::IceCandidate& candidate) {
  // A rejected candidate is only logged, as others may still connect. Both callers have tested
  // peerConnection_ before.
  peerConnection_->addIceCandidate(candidate, [](const rtc::RtcError& result) {
    if (!result.ok()) debug("add ice candidate faild {}", result.message);
  });
}

void WebrtcClient::createOffor() { createDescription(true); }

void WebrtcClient::createAnswer() { createDescription(false); }

void WebrtcClient::createDescription(bool offer) {
  if (!peerConnection_) return;
  auto done = [this](const rtc::RtcError& result, const rtc::SessionDescription& description) {
    // Result and description are captured by value, because the references are not guaranteed to
    // outlive the callback while the task waits.
    post([result, description](WebrtcClient& self) {
      if (!result.ok()) {
        debug("DummyCreateSessionDescriptionObserver::OnFailure {}", result.message);
        return;
      }
      debug("DummyCreateSessionDescriptionObserver::OnSuccess");
      self.OnSuccess(description);
    });
  };
  if (offer)
    peerConnection_->createOffer(done);
  else
    peerConnection_->createAnswer(done);
}

void WebrtcClient::OnSuccess(const rtc::SessionDescription& description) {
  if (!peerConnection_) return;
  const std::string type = description.type == rtc::SdpType::kOffer ? "offer" : "answer";
  // Sent before it is set locally: in WebRTC, gathering starts with the local description, so the
  // phone receives the description ahead of its candidates. With renegotiating_ set the key is
  // "re_offer" or "re_answer".
  sendWSMessage(p2p::descriptionPayload(type, description.sdp, renegotiating_));
  peerConnection_->setLocalDescription(description, [](const rtc::RtcError&) {});
}

// ---- the WebRTC layer's callbacks ----

void WebrtcClient::onSignalingChange(rtc::SignalingState state) {
  debug("WebrtcClient::OnSignalingChange {}", rtc::toString(state));
}

void WebrtcClient::onIceGatheringChange(rtc::IceGatheringState state) {
  debug("WebrtcClient::OnIceGatheringChange {}", rtc::toString(state));
}

void WebrtcClient::onConnectionChange(rtc::PeerConnectionState state) {
  debug("WebrtcClient::OnConnectionChange {} {}", config_.padCode, rtc::toString(state));
  // The phone's media path: silent, back, or given up. Without this the
  // window keeps the last picture of a phone that went away.
  post([state](WebrtcClient& self) {
    SessionObserver* observer = self.observer_.load();
    if (state == rtc::PeerConnectionState::kDisconnected) {
      self.pathLost_ = true;
      if (observer) observer->onDisconnected();
    } else if (state == rtc::PeerConnectionState::kConnected && self.pathLost_) {
      self.pathLost_ = false;
      if (observer) observer->onConnected();
    } else if (state == rtc::PeerConnectionState::kFailed) {
      // Marked as lost here too, so a connection that recovers after failing is reported by
      // onConnected.
      self.pathLost_ = true;
      if (observer) observer->onClose();
    }
  });
}

void WebrtcClient::onIceCandidate(const rtc::IceCandidate& candidate) {
  post([candidate](WebrtcClient& self) { self.OnIceCandidate(candidate); });
}

void WebrtcClient::OnIceCandidate(const rtc::IceCandidate& candidate) {
  if (candidate.candidate.empty()) {
    debug("Failed to serialize candidate");
    return;
  }
  sendWSMessage(p2p::candidatePayload(candidate));
}

void WebrtcClient::onDataChannel(std::shared_ptr<rtc::DataChannel> channel) {
  // Kept only to be unregistered before this session goes.
  channel->registerObserver(static_cast<rtc::DataChannelObserver*>(this));
  // This callback changes the list directly, without post(), so the mutex guards it against the
  // destructor's swap.
  std::lock_guard<std::mutex> lock(channelsMutex_);
  phoneChannels_.push_back(std::move(channel));
}

void WebrtcClient::onTrack(std::shared_ptr<rtc::RtpTransceiver> transceiver) {
  post([transceiver](WebrtcClient& self) { self.OnAddTrack(transceiver); });
}

void WebrtcClient::OnAddTrack(const std::shared_ptr<rtc::RtpTransceiver>& transceiver) {
  if (transceiver->kind() != rtc::MediaKind::kVideo) return;  // sound plays through the engine's audio device
  if (auto stream = transceiver->videoReceiveStream()) {
    stream->addOrUpdateSink(frameSink_.get());
    // Remembered so that the destructor can take the frame sink off this stream.
    remoteVideo_.push_back(transceiver);
  }
}

void WebrtcClient::OnRemoveTrack(const std::shared_ptr<rtc::RtpTransceiver>& transceiver) {
  if (auto stream = transceiver->videoReceiveStream()) stream->removeSink(frameSink_.get());
}

void WebrtcClient::onMessage(const rtc::DataBuffer& buffer) {
  post([text = buffer.data](WebrtcClient& self) { self.OnPhoneMessage(text); });
}

void WebrtcClient::OnPhoneMessage(const std::string& text) {
  // Screen facts land in remoteScreen_, whose atomic fields the touch mapping and display info
  // read without a lock. Only the key is logged, which keeps content such as the clipboard out of
  // the log.
  const std::string key = p2p::applyPhoneMessage(text, observer_.load(), remoteScreen_);
  debug("WebrtcClient::OnMessage key={}", key);
}

void WebrtcClient::onBufferedAmountChange(uint64_t amount) {
  debug("WebrtcClient::OnBufferedAmountChange {}", amount);
}

// ---- input and media ----

void WebrtcClient::sendMessage(const std::string& json, bool groupFlag) {
  debug("WebrtcClient::sendMessage {}", config_.padCode);
  // The flag forces delivery to this one phone through the group, even when the phone is the
  // master of an event sync.
  if (groupFlag) {
    group_->sendUserMessage(config_.padCode, json);
    return;
  }
  // The master test first: it never waits, so only a master waits for the group thread.
  if (group_->isEventSyncMaster(config_.padCode) && group_->isEventSync()) {
    // During an event sync the master's input goes to the whole room and not over its own channel.
    group_->sendRoomMessage(json);
    return;
  }
  if (chatChannel_) {
    chatChannel_->send(rtc::DataBuffer{json, false});
    return;
  }
  // Reached before the first offer has created the chat channel. Without group control the message
  // is lost here.
  group_->sendUserMessage(config_.padCode, json);
}

void WebrtcClient::enableAudio(bool enable) { sendMediaSwitch("openAudio", enable); }

void WebrtcClient::enableVideo(bool enable) { sendMediaSwitch("openVideo", enable); }

void WebrtcClient::sendMediaSwitch(const char* type, bool enable) {
  Json::Value content;
  content["isOpen"] = enable;
  content["type"] = type;
  // Passed with groupFlag false, so it takes the same route as input: a syncing master's switch
  // goes to the room.
  sendMessage(input::eventSdk(content), false);
}

PhoneSession::VideoPoint WebrtcClient::mapTouchToVideo(const TouchPoint& point) const {
  // Until the phone reports its screen, width and height are 0 and the point comes back unchanged.
  return p2p::mapTouchToVideo(point, remoteScreen_.width, remoteScreen_.height, remoteScreen_.rotation);
}

PhoneSession::RemoteDisplayInfo WebrtcClient::getRemoteDisplayInfo() const {
  // Read once, so the rotation and the landscape flag derived from it agree even if the phone
  // turns in between.
  const int rotation = remoteScreen_.rotation;
  return {remoteScreen_.width, remoteScreen_.height, rotation, rotation == 270, true};
}

void WebrtcClient::startVideoCapture(int cameraId) {
  if (!peerConnection_) {
    warn("WebrtcClient::startVideoCapture: no peer connection\n");
    return;
  }
  // False covers both a failure and a restart of an existing track; neither needs an offer.
  if (!localMedia_.startVideo(*peerConnection_, cameraId)) return;
  // Set before the offer is requested, because OnSuccess reads it to choose the "re_" key.
  renegotiating_ = true;
  createOffor();
}

void WebrtcClient::stopVideoCapture() {
  if (peerConnection_) localMedia_.stopVideo();
}

void WebrtcClient::startAudioCapture(int microphoneId) {
  const auto inputs = WebrtcEngine::getInstance()->GetAudioDeviceList();
  if (microphoneId < 0 || microphoneId >= static_cast<int>(inputs.size())) return;
  const DeviceInfo& entry = inputs[static_cast<size_t>(microphoneId)];
  // A device without an id is selected by its name.
  startAudioCaptureByDeviceId(entry.id.empty() ? entry.name : entry.id);
}

void WebrtcClient::startAudioCaptureByDeviceId(const std::string& deviceId) {
  if (!peerConnection_) return;
  // As with video, only a newly added track leads to a new offer; a restarted microphone reuses
  // its m-line.
  if (!localMedia_.startAudio(*peerConnection_, deviceId)) return;
  renegotiating_ = true;
  createOffor();
}

// Needs no connection test: the recording hold belongs to localMedia_ and must be released even
// when no connection exists.
void WebrtcClient::stopAudioCapture() { localMedia_.stopAudio(); }

int WebrtcClient::getCameraCount() {
  const int count = static_cast<int>(MacListVideoCaptureDevices().size());
  debug("WebrtcClient::getCameraCount (mac): {}", count);
  return count;
}

bool WebrtcClient::getCameraInfo(int index, std::string& name, std::string& id) {
  const auto cameras = MacListVideoCaptureDevices();
  // The list is read anew on each call, so an index holds only while the set of cameras stays the
  // same. On false, name and id are left untouched.
  if (index < 0 || index >= static_cast<int>(cameras.size())) return false;
  id = cameras[static_cast<size_t>(index)].id;
  name = cameras[static_cast<size_t>(index)].name;
  return true;
}

int WebrtcClient::getMicrophoneCount() {
  return static_cast<int>(WebrtcEngine::getInstance()->GetAudioDeviceList().size());
}

bool WebrtcClient::getMicrophoneInfo(int index, std::string& name, std::string& id) {
  // This is the list startAudioCapture indexes, so an index accepted here can be passed there
  // while the devices stay the same.
  const auto inputs = WebrtcEngine::getInstance()->GetAudioDeviceList();
  if (index < 0 || index >= static_cast<int>(inputs.size())) return false;
  id = inputs[static_cast<size_t>(index)].id;
  name = inputs[static_cast<size_t>(index)].name;
  return true;
}

}  // namespace corvane
