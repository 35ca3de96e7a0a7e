/*
 * Renders a video configuration as one line of text, with device_id in quotes so that an empty one
 * still shows.
 */
#include "core/session/media_types.h"

namespace velksdk {

std::string VideoConfig::ToString() const {
  return "VideoConfig{width=" + std::to_string(width) + ", height=" + std::to_string(height) +
         ", max_fps=" + std::to_string(max_fps) +
         ", max_bitrate_bps=" + std::to_string(max_bitrate_bps) + ", device_id='" + device_id +
         "'}";
}

}  // namespace velksdk
