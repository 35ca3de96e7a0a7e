#pragma once

#include <mutex>

#include "rtc/MediaSource.h"

namespace corvane {

// A local picture source as the WebRTC layer sends it: the camera device (or
// the test picture) and the size and rate to send at. A capture adapts it;
// senders read it when they attach.
class VideoTrackSource {
 public:
  rtc::VideoSourceConfig config() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return config_;
  }
  void setConfig(const rtc::VideoSourceConfig& config) {
    std::lock_guard<std::mutex> lock(mutex_);
    config_ = config;
  }
  bool live() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_;
  }
  void setLive(bool live) {
    std::lock_guard<std::mutex> lock(mutex_);
    live_ = live;
  }

 private:
  mutable std::mutex mutex_;
  rtc::VideoSourceConfig config_;
  bool live_ = false;
};

}  // namespace corvane
