#pragma once

#include "batch/vorn/VornPreviewLeg.h"
#include "corvane/PhoneConfig.h"

#include <memory>
#include <string>

namespace corvane {

class VornLinkProbes;
class VornRtcClient;

// A batch preview leg over the Vorn streaming client: built in preview mode
// (small tier first, video demand off, no session observer or sink), with the
// link-quality sample of the leg's probes.
class VornRtcPreviewLeg : public VornPreviewLeg {
 public:
  VornRtcPreviewLeg(const PhoneConfig& config, bool shardTransport);
  ~VornRtcPreviewLeg() override;

  void setTerminateCallback(std::function<void(int code, const std::string& reason)> callback) override;
  void setRebuildCallback(std::function<void()> callback) override;
  // A leg already started takes the new access information instead of a
  // second connection.
  void start(const std::string& appId, const std::string& roomCode, const std::string& roomToken,
             const std::string& token, const std::string& accessInfo) override;
  void stop() override;
  void setVideoSink(VideoRenderSink* sink) override;
  void setOverlayVideoSink(VideoRenderSink* sink) override;
  bool enableVideoChecked(bool enable) override;
  bool started() const override;
  bool closing() const override;
  bool banned() const override;
  bool dataChannelOpen() const override;
  bool videoEnabled() const override;
  int64_t answerWallMs() const override;
  int64_t channelOpenWallMs() const override;
  int64_t lastFrameMs() const override;
  uint64_t decodedFrames() const override;
  void setRetainLastVideoFrame(bool retain) override;
  void setPreviewDemand(int64_t demand) override;
  void setPreviewSigningTimes(int64_t sentWallMs, int64_t receivedWallMs, bool singleReissue) override;
  void setOnNextVideoFrame(std::function<void()> callback) override;
  void setFirstFrameTimer(int64_t startWallMs, int64_t startSteadyMs, int64_t timeoutMs) override;
  void noteFirstFrameTimerTimeout(int64_t steadyMs) override;
  void logSubStats() override;
  void probeLinkQuality() override;
  std::shared_ptr<VornRtcClient> rtcClient() const override { return client_; }

  VornRtcClient& client() { return *client_; }

 private:
  const std::string pad_;
  const std::shared_ptr<VornRtcClient> client_;
  std::shared_ptr<VornLinkProbes> probes_;
};

}  // namespace corvane
