#pragma once

#include <memory>
#include <string>

#include "core/media/VideoTrackSource.h"

namespace corvane {

// A local video track: an id over a source. A back-end sends it by attaching
// config() to a transceiver of its connection.
class LocalVideoTrack {
 public:
  LocalVideoTrack(std::string id, std::shared_ptr<VideoTrackSource> source)
      : id_(std::move(id)), source_(std::move(source)) {}
  const std::string& id() const { return id_; }
  const std::shared_ptr<VideoTrackSource>& source() const { return source_; }
  rtc::VideoSourceConfig config() const { return source_ ? source_->config() : rtc::VideoSourceConfig{}; }

 private:
  const std::string id_;
  const std::shared_ptr<VideoTrackSource> source_;
};

}  // namespace corvane
