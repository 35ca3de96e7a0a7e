/*
 * Connects the stream switcher with the rest of the session. Switch requests and their answers go
 * into the switcher, while the remaining methods are thin bridges to the peer connection,
 * statistics collector, report manager, event dispatch and task queue. Bridges whose target is
 * held by a pointer do nothing when it is absent.
 */
#include <json/value.h>

#include "core/session/safe_post.h"
#include "core/session/session_core.h"
#include "logger/log_utils.h"

namespace velksdk {

void SessionCore::SwitchStreamingInstances(const std::vector<std::string>& instanceIds) {
  switcher_.SwitchStreamingInstances(instanceIds);
}

void SessionCore::HandleSwitchAnswer(const Json::Value& message) {
  // A missing member reads as JSON null, so an absent, negative or textual seq is passed on as 0.
  const Json::Value& seq = message["seq"];
  switcher_.OnReceiveMultiStreamingRequestResponse(message["data"], seq.isUInt() ? seq.asUInt() : 0);
}

bool SessionCore::IsConnectedAndReady(const char* caller) {
  if (state_ == CONNECTED) return true;
  LogUtils::w(log_tag_, std::string(caller) + "() ignored, state=" + StateName(state_));
  return false;
}

// Until access parameters exist, the session counts as single-stream.
bool SessionCore::IsMultiStream() const { return access_params_ && access_params_->access_type == MULTI_STREAM; }

bool SessionCore::SendSwitchRequest(const std::string& message) { return SendCloudDeviceMessage(message); }

void SessionCore::MarkSsrcInvalid(uint32_t ssrc) {
  if (client_) client_->MarkSsrcInvalid(ssrc);
}

void SessionCore::UpdateInstanceIdBySsrc(uint32_t ssrc, const std::string& instanceId) {
  if (client_) client_->UpdateInstanceIdBySsrc(ssrc, instanceId);
}

void SessionCore::SetSsrcInstanceMapping(const std::string& instanceId, uint32_t ssrc) {
  if (perf_collector_) perf_collector_->SetSsrcInstanceMapping(instanceId, ssrc);
}

void SessionCore::ReportSwitchEvent(const std::string& code, const std::string& result, const std::string& detail,
                                    double consumeMs, int seq) {
  if (auto manager = ReportManager()) manager->ReportCustomEvent(code, result, detail, 0, consumeMs, "", seq);
}

void SessionCore::SwitchCompleted(const std::string& data) {
  TriggerEvent(Session::STREAMING_SWITCH_COMPLETED, data, true);
}

// Watches registered here are marked from later statistics snapshots in HandleCollect().
void SessionCore::RegisterSwitchFrameWatch(uint32_t seq, const std::vector<std::pair<std::string, uint32_t>>& opens) {
  switch_frame_watches_.RegisterSwitchFrameWatch(seq, opens);
}

// The caller gets the handle of the delayed task and can cancel it through that.
std::shared_ptr<CancellableTaskHandle> SessionCore::PostDelayed(std::function<void()> task, int delayMs) {
  return Post("MultiStreamSwitch", std::move(task), delayMs);
}

}  // namespace velksdk
