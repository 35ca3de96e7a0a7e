#pragma once

#include <cstdint>
#include <string>

#include "rtc/VideoFrame.h"

namespace velksdk {

// The session's receiver of decoded remote video: stream id is the instance
// id, index the SSRC. Called on decode threads; must not block.
class VideoFrameObserver {
 public:
  virtual ~VideoFrameObserver() = default;
  virtual void OnFrame(const rtc::VideoFrame& frame, std::string streamId, int index) = 0;
};

class FirstFrameObserver {
 public:
  virtual ~FirstFrameObserver() = default;
  virtual void OnFirstFrame(const std::string& instanceId, int width, int height) = 0;
  virtual void OnSwitchFirstFrame(const std::string& instanceId, uint32_t ssrc) = 0;
};

class FirstPacketObserver {
 public:
  virtual ~FirstPacketObserver() = default;
  virtual void OnFirstAudioPacketReceived() = 0;
  virtual void OnFirstVideoPacketReceived(const std::string& instanceId) = 0;
};

}  // namespace velksdk
