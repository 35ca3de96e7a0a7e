#pragma once

#include "corvane/VideoRenderSink.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace corvane {

class VornRtcClient;

// One preview leg of the Vorn batch as the batch drives it. The batch's own
// legs are Vorn streaming clients in preview mode (VornRtcPreviewLeg); tests
// script them. Callable from any thread.
class VornPreviewLeg {
 public:
  virtual ~VornPreviewLeg() = default;

  // Set before start: the leg ended for good (code, reason), and the leg is
  // about to rebuild its session with its current access information.
  virtual void setTerminateCallback(std::function<void(int code, const std::string& reason)> callback) = 0;
  virtual void setRebuildCallback(std::function<void()> callback) = 0;

  virtual void start(const std::string& appId, const std::string& roomCode, const std::string& roomToken,
                     const std::string& token, const std::string& accessInfo) = 0;
  virtual void stop() = 0;

  virtual void setVideoSink(VideoRenderSink* sink) = 0;
  virtual void setOverlayVideoSink(VideoRenderSink* sink) = 0;
  // False when the demand could not be sent now: the leg is closing, or its
  // control channel is not open yet (it then sends the demand once it opens).
  virtual bool enableVideoChecked(bool enable) = 0;

  virtual bool started() const = 0;
  virtual bool closing() const = 0;
  virtual bool banned() const = 0;
  virtual bool dataChannelOpen() const = 0;
  virtual bool videoEnabled() const = 0;
  // Wall ms of the last applied answer and of the last channel open; 0 = never.
  virtual int64_t answerWallMs() const = 0;
  virtual int64_t channelOpenWallMs() const = 0;
  // Monotonic ms of the last frame handed to the frame sink, and how many; 0 without a sink.
  virtual int64_t lastFrameMs() const = 0;
  virtual uint64_t decodedFrames() const = 0;

  virtual void setRetainLastVideoFrame(bool retain) = 0;
  virtual void setPreviewDemand(int64_t demand) = 0;
  virtual void setPreviewSigningTimes(int64_t sentWallMs, int64_t receivedWallMs, bool singleReissue) = 0;
  // One shot: called on a delivery thread at the next frame.
  virtual void setOnNextVideoFrame(std::function<void()> callback) = 0;
  virtual void setFirstFrameTimer(int64_t startWallMs, int64_t startSteadyMs, int64_t timeoutMs) = 0;
  virtual void noteFirstFrameTimerTimeout(int64_t steadyMs) = 0;
  virtual void logSubStats() = 0;
  virtual void probeLinkQuality() = 0;
  // The streaming client the event-sync group sends through; null for a
  // leg that has none.
  virtual std::shared_ptr<VornRtcClient> rtcClient() const { return nullptr; }
};

}  // namespace corvane
