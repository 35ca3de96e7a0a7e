// Where the leg reports to its statistics. The connect statistics, the
// periodic report, the selected-path probe and the first-frame probe plug in
// here; until they do, the leg keeps the marks of its round so that every
// teardown carries "__rtc_connect_stats".
#include "client/vorn/VornClock.h"
#include "client/vorn/VornRtcClient.h"
#include "core/engine/Log.h"

namespace corvane {
namespace {

Json::Value sinceStart(int64_t start, int64_t mark) { return mark && start ? Json::Int64(mark - start) : Json::Value(); }

}  // namespace

void VornRtcClient::captureConnectStats(bool final) { (void)final; }

void VornRtcClient::resendConnectStats(bool force, bool followUp) {
  (void)force;
  (void)followUp;
}

void VornRtcClient::reportStats() {}

void VornRtcClient::refreshSelectedPath(bool followUp) { (void)followUp; }

void VornRtcClient::startFirstFrameProbe() {}

Json::Value VornRtcClient::finalClientStatsPayload(bool atClose) {
  Json::Value connect(Json::objectValue);
  const int64_t start = startWallMs_;
  connect["round"] = round_.load();
  connect["at_close"] = atClose;
  connect["start_to_offer_ms"] = sinceStart(start, firstOfferSentWallMs_);
  connect["start_to_answer_ms"] = sinceStart(start, answerWallMs_);
  connect["start_to_connected_ms"] = sinceStart(start, connectedWallMs_);
  connect["start_to_dc_open_ms"] = sinceStart(start, channelOpenWallMs_);
  if (auto observation = firstFrameObservation())
    connect["start_to_first_frame_ms"] = sinceStart(start, observation->frameAtMs);
  Json::Value out(Json::objectValue);
  out["__rtc_connect_stats"] = connect;
  return out;
}

void VornRtcClient::observeIce(const std::string& event, const std::string& detail, int64_t value, bool flag) {
  std::shared_ptr<VornIceDiagnostics> diagnostics;
  std::shared_ptr<rtc::PeerConnection> peer;
  std::shared_ptr<rtc::DataChannel> channel;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    diagnostics = iceDiagnostics_;
    peer = peerConnection_;
    channel = controlChannel_;
  }
  if (!diagnostics || !peer) return;
  VornIceDiagnostics::Snapshot states;
  states.ice = peer->iceConnectionState();
  states.peer = peer->connectionState();
  states.gathering = peer->iceGatheringState();
  if (channel) states.channel = channel->state();
  const std::string reason = event == "transport_failure" ? detail : event;
  diagnostics->observe(event, vornSteadyMs(), states, reason.c_str(), value, flag,
                       [peer](rtc::StatsCallback done) { peer->getStats(std::move(done)); });
}

}  // namespace corvane
