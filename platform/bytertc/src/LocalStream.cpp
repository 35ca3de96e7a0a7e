/*
 * Publishes local video and sound over one send-only connection. create() builds both lines,
 * attaches their sources and sends an offer; the answer and candidates come back through
 * remoteAnswer() and remoteCandidate(). Publishing, engine capture changes and a connection coming
 * up all lead to refresh(), which compares what should be sent with what is sent and switches the
 * lines that differ. The mutex covers that comparison and the switching, while close() marks the
 * stream closed under it and tears down outside it.
 */
#include "LocalStream.h"

#include <utility>

#include "Signalling.h"

#include "CaptureDevices.h"
#include "EngineMedia.h"

namespace bytertc {

namespace {

std::shared_ptr<rtc::RtpTransceiver> sender(rtc::PeerConnection& connection, rtc::MediaKind kind) {
  rtc::RtpCodec codec;
  codec.kind = kind;
  if (kind == rtc::MediaKind::kVideo) {
    codec.name = "H264";
    // This and Opus's 111 lie in RTP's dynamic range, 96 to 127, where a number has no fixed codec
    // and the offer has to name it.
    codec.payloadType = 96;
  } else {
    codec.payloadType = 111;
    codec.name = "opus";
    codec.clockRate = 48000;
    // Opus is signalled as 48000 Hz with two channels even when the sound is mono, as the
    // microphone's is.
    codec.channels = 2;
  }
  rtc::TransceiverInit init;
  init.direction = rtc::Direction::kSendOnly;
  init.codecs = {codec};
  return connection.addTransceiver(kind, init);
}

}  // namespace

std::shared_ptr<LocalStream> LocalStream::create(rtc::PeerConnectionFactory& factory,
                                                 std::weak_ptr<EngineMedia> engine, Send send) {
  // The object must belong to a shared_ptr before negotiate() runs, because that takes
  // weak_from_this().
  std::shared_ptr<LocalStream> stream(new LocalStream(std::move(engine), std::move(send)));
  stream->connection_ = factory.createPeerConnection(rtc::Configuration{}, stream.get());
  if (!stream->connection_) return nullptr;
  rtc::PeerConnection& connection = *stream->connection_;
  stream->video_ = sender(connection, rtc::MediaKind::kVideo);
  stream->audio_ = sender(connection, rtc::MediaKind::kAudio);
  // A line is offered once a source feeds it: a held test picture for the
  // video, the microphone's frames (none until it records) for the sound.
  bool ready = stream->video_ && stream->audio_;
  if (ready) {
    // Switched off before the source is attached, so the held picture is not sent while nothing is
    // published.
    stream->video_->setSenderActive(false);
    rtc::AudioSourceConfig sound;
    sound.source = stream->microphoneFrames_;
    ready = connection.attachVideoSource(stream->video_, rtc::VideoSourceConfig{}).ok() &&
            connection.attachAudioSource(stream->audio_, sound).ok();
  }
  if (!ready) {
    stream->close();
    return nullptr;
  }
  stream->negotiate();
  return stream;
}

LocalStream::~LocalStream() { close(); }

void LocalStream::negotiate() {
  // The callback holds the stream weakly: the stream owns the connection, and a strong reference
  // kept there would tie the two in a cycle.
  std::weak_ptr<LocalStream> weak = weak_from_this();
  connection_->createOffer([weak](const rtc::RtcError& result, const rtc::SessionDescription& offer) {
    auto self = weak.lock();
    if (!self || !result.ok()) return;
    self->connection_->setLocalDescription(offer, [](const rtc::RtcError&) {});
    // The check comes after the local description is set, so a connection closed by then sends no
    // offer.
    if (!self->connection_->isClosed()) self->send_("publishOffer", offer.sdp, 0);
  });
}

void LocalStream::onIceCandidate(const rtc::IceCandidate& candidate) {
  if (!candidate.candidate.empty()) send_("publishCandidate", candidate.candidate, candidate.mlineIndex);
}

void LocalStream::onConnectionChange(rtc::PeerConnectionState state) {
  if (state != rtc::PeerConnectionState::kConnected) return;
  // Not on this thread: a refresh waits for it.
  auto engine = engine_.lock();
  if (engine) engine->events().post([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->refresh();
  });
}

void LocalStream::remoteAnswer(const std::string& sdp) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
  }
  connection_->setRemoteDescription({rtc::SdpType::kAnswer, sdp}, [](const rtc::RtcError&) {});
}

void LocalStream::remoteCandidate(int mlineIndex, const std::string& candidate) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
  }
  addRemoteCandidate(*connection_, mlineIndex, candidate);
}

void LocalStream::setPublished(bool video, bool on) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    (video ? publishVideo_ : publishAudio_) = on;
  }
  refresh();
}

void LocalStream::refresh() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return;
  auto engine = engine_.lock();
  // With the engine gone the capture counts as off, which turns both lines off.
  const EngineMedia::Capture capture = engine ? engine->capture() : EngineMedia::Capture{};
  const bool connected = connection_->connectionState() == rtc::PeerConnectionState::kConnected;
  // Video waits for the connection, sound does not. With the camera published and capturing but
  // the connection still being made, this is false; onConnectionChange() then posts another
  // refresh, which finds it true and attaches the camera.
  const bool video = publishVideo_ && capture.video && connected;
  const bool audio = publishAudio_ && capture.audio;
  // Comparing with the current state makes a repeated refresh harmless. A source that failed to
  // start leaves its flag false, so the next refresh tries it again.
  if (video != sendingVideo_) sendVideo(video);
  if (audio != sendingAudio_) sendAudio(audio);
}

void LocalStream::sendVideo(bool on) {
  // Runs with mutex_ held by refresh(), as does sendAudio(). The flag turns true again only if the
  // attachment below succeeds.
  sendingVideo_ = false;
  auto engine = engine_.lock();
  if (!on || !engine) {
    video_->setSenderActive(false);
    // Off a connection that is down the source stays, held, until it closes.
    if (connection_->connectionState() == rtc::PeerConnectionState::kConnected) connection_->detachSource(video_);
    return;
  }
  rtc::VideoSourceConfig config;
  const std::string camera = engine->devices().camera();
  const bool test = camera == CaptureDevices::kTestCameraId;
  config.kind = test ? rtc::VideoSourceConfig::Kind::kTestPattern : rtc::VideoSourceConfig::Kind::kCamera;
  // The test camera's id is the framework's own and names no real device, so the test pattern gets
  // an empty device name.
  config.device = test ? std::string() : camera;
  // The engine's portrait capture, at a size the phone takes in.
  config.width = 540;
  config.height = 960;
  sendingVideo_ = connection_->attachVideoSource(video_, config).ok();
  video_->setSenderActive(sendingVideo_);
}

// The line keeps its source; the microphone records into it only while sent.
void LocalStream::sendAudio(bool on) {
  // The old recorder goes before a new one starts, so two never push into microphoneFrames_ at
  // once.
  microphone_.reset();
  sendingAudio_ = false;
  auto engine = engine_.lock();
  if (!on || !engine) return;
  microphone_ = MicrophoneCapture::start(engine->devices().microphone(), microphoneFrames_);
  sendingAudio_ = microphone_ != nullptr;
}

// The lock is not held while the connection closes: a refresh on the
// signalling thread may be waiting for it.
void LocalStream::close() {
  // Takes the recorder out of the locked section, so that stopping it does not hold up others
  // waiting for the mutex.
  std::unique_ptr<MicrophoneCapture> microphone;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
    // Set in the same locked section that takes the microphone: a refresh arriving later sees it
    // and cannot open another.
    closed_ = true;
    microphone = std::move(microphone_);
  }
  microphone.reset();
  if (connection_) connection_->close();
}

}  // namespace bytertc
