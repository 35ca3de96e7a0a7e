#pragma once

#include <string>

#include "rtc/MediaSource.h"

namespace corvane {

// A local audio track: an id and the microphone (sound-server source) it sends.
class LocalAudioTrack {
 public:
  LocalAudioTrack(std::string id, rtc::AudioSourceConfig config) : id_(std::move(id)), config_(std::move(config)) {}
  const std::string& id() const { return id_; }
  const rtc::AudioSourceConfig& config() const { return config_; }

 private:
  const std::string id_;
  const rtc::AudioSourceConfig config_;
};

}  // namespace corvane
