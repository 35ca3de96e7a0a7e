/*
 * Adapts one Vorn streaming client to the preview leg interface. The constructor puts the client
 * into preview mode and wires a set of link probes to it through callbacks; after that nearly
 * every method forwards to the client, and the client holds the connection state that the getters
 * report. The exceptions are start, which may only refresh a running client, the frame getters,
 * which depend on a renderer being set, and the link-quality probe.
 */
#include "batch/vorn/VornRtcPreviewLeg.h"

#include "client/vorn/VornRtcClient.h"
#include "core/engine/Log.h"
#include "core/engine/Timer.h"
#include "rtc/TaskThread.h"
#include "vorn/probe/VornLinkProbes.h"

namespace corvane {

VornRtcPreviewLeg::VornRtcPreviewLeg(const PhoneConfig& config, bool shardTransport)
    : pad_(config.padCode), client_(std::make_shared<VornRtcClient>(config)) {
  // This setup belongs in the constructor: the leg must already ask for the small tier and no
  // video when start is first called.
  client_->setInitialStreamTier("small");
  client_->setPreview(true);
  client_->setUseShardFactory(shardTransport);
  client_->enableVideoChecked(false);
  client_->initCallbackContext();
  client_->setSessionObserver(nullptr);
  client_->setVideoSink(nullptr);
  VornLinkProbes::Leg leg;
  // The probe callbacks hold the client weakly, so probes that live longer than this leg do not
  // keep its client alive. Each callback locks the client just for the duration of its own call.
  std::weak_ptr<VornRtcClient> weak = client_;
  leg.owner = client_;
  leg.padCode = config.padCode;
  leg.addTimerTask = [](int delayMs, std::function<void()> task) { Timer::instance()->addTask(delayMs, task, 0); };
  // Once the client is gone the task is dropped without running.
  leg.post = [weak](std::function<void()> task) {
    if (auto client = weak.lock()) client->taskThread()->post(std::move(task));
  };
  leg.firstFrameArrived = [weak] {
    auto client = weak.lock();
    return client && client->firstFrameSeen();
  };
  // A client that no longer exists counts as stopped, so the probes get a clear answer even after
  // the leg is destroyed.
  leg.stoppedOrTerminated = [weak] {
    auto client = weak.lock();
    return !client || client->shutDown();
  };
  // Both questions get the same answer here: client gone or shutting down.
  leg.terminatedOrDestroying = leg.stoppedOrTerminated;
  // Returns false when there is no client or no peer connection yet; done is then never called, so
  // the prober must not wait for it.
  leg.requestStats = [weak](rtc::StatsCallback done) {
    auto client = weak.lock();
    auto peer = client ? client->currentPeerConnection() : nullptr;
    if (!peer) return false;
    peer->getStats(std::move(done));
    return true;
  };
  probes_ = VornLinkProbes::create(std::move(leg));
}

VornRtcPreviewLeg::~VornRtcPreviewLeg() = default;

void VornRtcPreviewLeg::setTerminateCallback(std::function<void(int, const std::string&)> callback) {
  client_->setFailureCallback(std::move(callback));
}

void VornRtcPreviewLeg::setRebuildCallback(std::function<void()> callback) {
  client_->setReconnectCallback(std::move(callback));
}

void VornRtcPreviewLeg::start(const std::string& appId, const std::string& roomCode, const std::string& roomToken,
                              const std::string& token, const std::string& accessInfo) {
  // Only a client that is started and not shutting down takes the refresh, and then just
  // accessInfo is used: the other arguments are ignored. A client that is shut down goes through
  // the full start again.
  if (client_->started() && !client_->shutDown()) {
    client_->updateAccessInfo(accessInfo);
    return;
  }
  client_->start(appId, roomCode, roomToken, token, accessInfo, "", "");
}

void VornRtcPreviewLeg::stop() { client_->stop(); }
void VornRtcPreviewLeg::setVideoSink(VideoRenderSink* sink) { client_->setVideoSink(sink); }
void VornRtcPreviewLeg::setOverlayVideoSink(VideoRenderSink* sink) { client_->setOverlayVideoSink(sink); }
bool VornRtcPreviewLeg::enableVideoChecked(bool enable) { return client_->enableVideoChecked(enable); }
bool VornRtcPreviewLeg::started() const { return client_->started(); }
bool VornRtcPreviewLeg::closing() const { return client_->shutDown(); }
bool VornRtcPreviewLeg::banned() const { return client_->banned(); }
bool VornRtcPreviewLeg::dataChannelOpen() const { return client_->dataChannelOpen(); }
bool VornRtcPreviewLeg::videoEnabled() const { return client_->videoDemanded(); }
int64_t VornRtcPreviewLeg::answerWallMs() const { return client_->answerAppliedWallMs(); }
int64_t VornRtcPreviewLeg::channelOpenWallMs() const { return client_->channelOpenedWallMs(); }

int64_t VornRtcPreviewLeg::lastFrameMs() const {
  // Without a renderer the answer is 0, whatever time the sink still holds, which matches the
  // meaning of 0 in VornPublisherHeal::Leg::lastFrame.
  return client_->frameSink().hasRenderer() ? client_->frameSink().lastFrameAtMs() : 0;
}

uint64_t VornRtcPreviewLeg::decodedFrames() const {
  // Counts frames delivered to the renderer, not frames received; logSubStats prints both.
  return client_->frameSink().hasRenderer() ? client_->frameSink().framesDelivered() : 0;
}

void VornRtcPreviewLeg::setRetainLastVideoFrame(bool retain) { client_->setRetainLastVideoFrame(retain); }
void VornRtcPreviewLeg::setPreviewDemand(int64_t demand) { client_->setPreviewDemand(demand); }

void VornRtcPreviewLeg::setPreviewSigningTimes(int64_t sentWallMs, int64_t receivedWallMs, bool singleReissue) {
  // The logged time is the round trip of the signing request: sent at 1000 and received at 1250
  // gives sign_ms=250.
  debug("VORN preview signing pad={} sign_ms={} single={}", pad_, receivedWallMs - sentWallMs, singleReissue);
  client_->setPreviewSigningTimes(sentWallMs, receivedWallMs, singleReissue);
}

void VornRtcPreviewLeg::setOnNextVideoFrame(std::function<void()> callback) {
  client_->setOnNextVideoFrame(std::move(callback));
}

void VornRtcPreviewLeg::setFirstFrameTimer(int64_t startWallMs, int64_t startSteadyMs, int64_t timeoutMs) {
  client_->setFirstFrameTimer(startWallMs, startSteadyMs, timeoutMs);
}

void VornRtcPreviewLeg::noteFirstFrameTimerTimeout(int64_t steadyMs) { client_->noteFirstFrameTimerTimeout(steadyMs); }

void VornRtcPreviewLeg::logSubStats() {
  VideoSinkWebrtc& sink = client_->frameSink();
  // The sink values are logged as they are, so lastFrameMs here can be non-zero without a
  // renderer, when lastFrameMs() returns 0.
  info("VORN leg stats pad={} tier={} open={} received={} delivered={} lastFrameMs={} reconnects={}", pad_,
       client_->tierSnap(),
       client_->dataChannelOpen(), sink.framesReceived(), sink.framesDelivered(), sink.lastFrameAtMs(),
       client_->reconnectAttempts());
}

void VornRtcPreviewLeg::probeLinkQuality() { probes_->probeLinkQuality(); }

}  // namespace corvane
