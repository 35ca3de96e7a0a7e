#pragma once

#include "core/media/LocalAudioTrack.h"
#include "core/media/LocalVideoTrack.h"
#include "core/media/MacVideoCapture.h"
#include "rtc/PeerConnection.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace corvane::p2p {

// The camera and microphone a peer-to-peer session sends: the tracks "video_label"
// and "audio_label" of the stream "stream_id", added once and then only fed,
// enabled or disabled, and the one hold of the engine's legacy recording gate.
class LocalMedia {
 public:
  static constexpr const char* kStreamId = "stream_id";
  static constexpr const char* kVideoTrackId = "video_label";
  static constexpr const char* kAudioTrackId = "audio_label";

  ~LocalMedia();

  // True when a track was added now: the session then sends a new offer.
  bool startVideo(rtc::PeerConnection& connection, int cameraId);
  void stopVideo();
  bool startAudio(rtc::PeerConnection& connection, const std::string& deviceId);
  void stopAudio();
  // A new peer connection: the next microphone start builds a new track.
  void releaseAudioTrack();
  bool recordingHeld() const { return legacyRecordingHeld_; }

 private:
  bool openMicrophone(const std::string& deviceId);
  void releaseHold();

  std::mutex mediaMutex_;  // the capture and the tracks
  std::unique_ptr<MacVideoCapture> videoCapture_;
  std::shared_ptr<LocalVideoTrack> localVideoTrack_;
  std::shared_ptr<rtc::RtpTransceiver> videoSender_;
  std::shared_ptr<LocalAudioTrack> localAudioTrack_;
  std::shared_ptr<rtc::RtpTransceiver> audioSender_;
  std::atomic<bool> legacyRecordingHeld_{false};
};

}  // namespace corvane::p2p
