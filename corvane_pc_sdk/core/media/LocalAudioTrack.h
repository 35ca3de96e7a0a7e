#pragma once

#include <memory>
#include <string>

#include "rtc/MediaSource.h"

namespace corvane {

// A local audio track: an id and the microphone's frame source it sends; it
// carries sound only while the recording gate it belongs to is held and records.
class LocalAudioTrack {
 public:
  LocalAudioTrack(std::string id, std::shared_ptr<rtc::AudioFrameSource> source) : id_(std::move(id)) {
    config_.source = std::move(source);
  }
  const std::string& id() const { return id_; }
  // What PeerConnection::attachAudioSource takes to send this track.
  const rtc::AudioSourceConfig& config() const { return config_; }
  const std::shared_ptr<rtc::AudioFrameSource>& source() const { return config_.source; }

 private:
  const std::string id_;
  rtc::AudioSourceConfig config_;
};

}  // namespace corvane
