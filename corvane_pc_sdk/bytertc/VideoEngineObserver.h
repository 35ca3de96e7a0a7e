#pragma once

#include <string>

#include "bytertc/RtcTypes.h"

namespace corvane {

// First-frame events of one key (a remote user id or a public stream id),
// called on the engine's thread.
class VideoEngineObserver {
 public:
  virtual void onFirstRemoteVideoFrameDecoded(bytertc::RemoteStreamKey, const bytertc::VideoFrameInfo&) {}
  virtual void onFirstPublicStreamVideoFrameDecoded(std::string streamId, int width, int height) = 0;
  virtual void onFirstPublicStreamFrameReceived(std::string streamId) = 0;

 protected:
  ~VideoEngineObserver() = default;
};

}  // namespace corvane
