#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "MicrophoneCapture.h"
#include "Signalling.h"
#include "rtc/PeerConnection.h"
#include "rtc/PeerConnectionFactory.h"

namespace bytertc {

class EngineMedia;

// What the local user publishes in a room: one sending WebRTC connection
// (this side offers over the room) with a video and an audio line. A line
// carries the engine's capture while it is both published and captured:
// the selected camera (or the test picture) and the selected microphone (or
// a test tone); the microphone is open only then. The camera is attached
// once the connection is up: a source taken off a connection that never
// connected would wait for its stalled stream.
class LocalStream : public rtc::PeerConnectionObserver, public std::enable_shared_from_this<LocalStream> {
 public:
  using Send = SignalSend;

  // Null when no connection could be made. Blocks on the factory's thread.
  static std::shared_ptr<LocalStream> create(rtc::PeerConnectionFactory& factory, std::weak_ptr<EngineMedia> engine,
                                             Send send);
  ~LocalStream() override;

  void setPublished(bool video, bool on);
  // Follows the engine's capture (after a capture start or stop). Blocks.
  void refresh();
  void remoteAnswer(const std::string& sdp);
  void remoteCandidate(int mlineIndex, const std::string& candidate);
  // Ends the connection; no send follows, the microphone is closed. Blocks.
  void close();

 private:
  LocalStream(std::weak_ptr<EngineMedia> engine, Send send) : engine_(std::move(engine)), send_(std::move(send)) {}
  void negotiate();
  void onIceCandidate(const rtc::IceCandidate& candidate) override;
  void onConnectionChange(rtc::PeerConnectionState state) override;
  void sendVideo(bool on);
  void sendAudio(bool on);

  const std::weak_ptr<EngineMedia> engine_;
  const Send send_;
  std::shared_ptr<rtc::PeerConnection> connection_;
  std::shared_ptr<rtc::RtpTransceiver> video_;
  std::shared_ptr<rtc::RtpTransceiver> audio_;
  std::shared_ptr<rtc::AudioFrameSource> microphoneFrames_ = std::make_shared<rtc::AudioFrameSource>();
  std::unique_ptr<MicrophoneCapture> microphone_;
  std::mutex mutex_;  // the state below, and one refresh at a time
  bool publishVideo_ = false;
  bool publishAudio_ = false;
  bool sendingVideo_ = false;
  bool sendingAudio_ = false;
  bool closed_ = false;
};

}  // namespace bytertc
