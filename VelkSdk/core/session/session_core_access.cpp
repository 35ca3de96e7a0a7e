/*
 * Carries a session from an access request to an applied server answer. Access stores the
 * parameters and, through DoInit, asks the client for a local description; the resulting SDP is
 * posted back, wrapped in JSON, Base64-encoded and sent by an AccessRequest, whose response ends
 * in Start, where the answer is set on the client. state_ gates the path: a local SDP counts only
 * in INIT and moves the session to INITED, and Start accepts a response only in INITED or
 * RECONNECTION. A reconnect re-enters at DoInit, so the stored parameters and request id serve
 * later attempts too.
 */
#include <chrono>
#include <cstdlib>

#include <json/value.h>

#include "core/network/http_access_transport.h"
#include "core/network/hybrid_access_transport.h"
#include "core/network/websocket_access_transport.h"
#include "core/sdk_context.h"
#include "core/monitoring/report_keys.h"
#include "core/session/safe_post.h"
#include "core/session/session_core.h"
#include "logger/log_utils.h"
#include "utils/base64_utils.h"
#include "utils/crypto_utils.h"
#include "utils/string_util.h"

namespace velksdk {

// Rebuilds the access transport for the given client. An expired or empty pointer clears the
// transport, and DoConnectHttp then sets none on its request. The mutex is the one DoConnectHttp
// holds while reading access_transport_, so a swap cannot overlap that read.
void SessionCore::SetWebSocketClient(std::weak_ptr<WebSocketClient> client) {
  std::lock_guard<std::mutex> lock(transport_mutex_);
  websocket_client_ = client;
  if (auto shared = client.lock()) {
    LogUtils::d(log_tag_, "SetWebSocketClient: shared WebSocketClient set");
    auto hybrid = CreateHybridAccessTransport(CreateWebSocketAccessTransport(shared),
                                              CreateHttpAccessTransport());
    hybrid->SetAutoFallback(true);
    LogUtils::d(log_tag_, "SetWebSocketClient: HybridAccessTransport created (WebSocket + HTTP fallback)");
    if (LogUtils::GetLogLevel() == 0) hybrid->SetDebugMode(true);
    // Published last, so a request never picks up a transport whose fallback and debug settings
    // are still missing.
    access_transport_ = hybrid;
  } else {
    LogUtils::d(log_tag_, "SetWebSocketClient: WebSocketClient cleared");
    access_transport_.reset();
  }
}

void SessionCore::Access(std::unique_ptr<AccessParams> params) {
  // One id covers the whole access: reconnects skip this method, so their requests carry the same
  // id.
  request_id_ = CrptoUtils::Generate_UUID_v4();
  auto manager = ReportManager();
  if (manager) {
    manager->AddCommonParam(report::key::REQUEST_ID, request_id_);
    // params is read here before it is moved into the member below; it may be null, and the first
    // instance id stands as host name.
    if (params && !params->instance_ids.empty())
      manager->AddCommonParam(report::key::HOST_NAME, params->instance_ids.front());
  }
  access_params_ = std::move(params);
  // Null parameters become an empty set, so the code below can dereference access_params_ without
  // checks.
  if (!access_params_) access_params_ = std::make_unique<AccessParams>();
  std::string override = SdkContext::GetInstance().GetAccessAddressOverride();
  if (override.empty()) {
    // The environment variable is consulted only when the context has no override, so a value set
    // in the context wins.
    if (const char* env = std::getenv("VELK_ACCESS_EDGE_ADDRESS")) override = NormalizeAccessAddress(env);
  }
  if (!override.empty()) {
    LogUtils::w(log_tag_, "access address overridden: webrtcAddress='" + access_params_->address +
                              "' edgeProxyAddress='" + access_params_->edge_proxy_address +
                              "' -> https://" + override);
    access_params_->address = "https://" + override;
    access_params_->edge_proxy_address.clear();
  }
  if (perf_collector_) perf_collector_->SetTotalInstanceCount(static_cast<int32_t>(access_params_->instance_ids.size()));
  if (manager) {
    const int type = access_params_->access_type;
    manager->AddCommonParam(report::key::STREAM_TYPE, type == MULTI_STREAM ? report::value::STREAM_TYPE_STREAMS
                                                      : type == GROUP      ? report::value::STREAM_TYPE_GROUP
                                                                           : report::value::STREAM_TYPE_SINGLE);
  }
  // Counts Access calls since the last accepted response; Start sets it back to 0.
  ++negotiation_round_;
  LogUtils::d(log_tag_, "Access() starting negotiation round " + std::to_string(negotiation_round_) +
                            ", lifecycle_id=" + std::to_string(lifecycle_id_));
  DoInit();
  ReportCustomEvent("access", 0, 1);
}

// Shared entry for a first connection and for each reconnect. init_ms_ is the base of the
// init_to_access cost logged in DoConnectHttp, so it is taken before the client starts work.
// Without a client nothing further happens.
void SessionCore::DoInit() {
  LogUtils::d(log_tag_, "DoInit()");
  init_ms_ = NowMs();
  if (!client_) return;
  client_->SetSubscribedInstanceIdsCount(GetExpectedTrackCount());
  client_->SetLocalDescription();
}

void SessionCore::OnLocalDescription(rtc::SdpType type, const std::string& sdp) {
  // The SDP is captured by value because the caller's reference may be gone by the time the posted
  // task runs.
  Post("OnLocalDescription", [this, type, sdp] { HandleLocalDescription(type, sdp); });
}

void SessionCore::HandleLocalDescription(rtc::SdpType type, const std::string& sdp) {
  LogUtils::d(log_tag_, "handleLocalDescription");
  // A description arriving once the session is connected or waiting to reconnect is dropped
  // quietly; in any other state but INIT it is dropped with a warning.
  if (state_ == CONNECTED || state_ == PENDING_RECONNECT || state_ == RECONNECTION) return;
  if (state_ != INIT) {
    LogUtils::w(log_tag_, "OnLocalDescription in unexpected state!");
    return;
  }
  LogUtils::i(log_tag_, "state from INIT change to INITED");
  // Must precede the request: the response leads to Start, which turns away a session still in
  // INIT. It also keeps a second local description from sending a second request.
  state_ = INITED;
  const std::string encoded = Base64Utils::Base64Encode(CreateClientSession(type, sdp));
  DoConnectHttp(encoded);
  // The offer carries ICE credentials: its size only.
  ReportLog("[OFFER] local offer created, client_session size=" + std::to_string(encoded.size()));
}

// Builds the JSON that the caller encodes. Without a config it holds just the SDK type, device
// info, SDP and its type, with no session mode or stream profile.
std::string SessionCore::CreateClientSession(rtc::SdpType type, const std::string& sdp) const {
  Json::Value session(Json::objectValue);
  session["sdkType"] = "Android";
  session["type"] = rtc::toString(type);
  session["sdp"] = sdp;
  session["deviceInfo"]["platform"] = "pc";
  if (config_) {
    if (config_->user_id && *config_->user_id) session["user_id"] = config_->user_id;
    session["sessionMode"] = config_->session_mode == 1 ? "ExclusiveSession" : "SharedSession";
    Json::Value profile(Json::objectValue);
    // Negative sizes go out as 0, so a width of -1 is sent as 0.
    profile["video_width"] = config_->video_width < 0 ? 0 : config_->video_width;
    profile["video_height"] = config_->video_height < 0 ? 0 : config_->video_height;
    int fps = config_->fps;
    // The boost helper may replace the configured rate, taking concurrent instances, stream mode,
    // resolution and bitrates into account. A result of 0 or less leaves fps out of the profile.
    if (fps_boost_) {
      fps = fps_boost_->CalculateEffectiveFps(config_->fps, config_->concurrentStreamingInstances, IsMultiStream(),
                                              config_->video_width, config_->video_height, config_->min_bitrate,
                                              config_->max_bitrate);
    }
    if (fps > 0) profile["fps"] = fps;
    // Bitrates travel as a pair: with a maximum of 8000 and a minimum of 0, neither value nor the
    // unit is sent.
    if (config_->max_bitrate > 0 && config_->min_bitrate > 0) {
      profile["max_bitrate"] = config_->max_bitrate;
      profile["min_bitrate"] = config_->min_bitrate;
      profile["unit"] = "Kbps";
    }
    LogUtils::d(log_tag_, "CreateClientSession: adding streamProfile to request: " +
                              StringUtil::ToJsonString(profile));
    session["streamProfile"] = profile;
  }
  return StringUtil::ToJsonString(session);
}

void SessionCore::DoConnectHttp(const std::string& clientSession) {
  if (!access_params_) {
    LogUtils::w(log_tag_, "DoConnectHttp: access_params_ is null");
    return;
  }
  const std::string cost = "[LAUNCH_COST] init_to_access=" + std::to_string(NowMs() - init_ms_) + "ms";
  LogUtils::i(log_tag_, cost);
  ReportLog(cost);
  // Each attempt gets a new request object, held in a member so that CleanupClientForReconnect can
  // cancel it.
  access_request_ = std::make_shared<AccessRequest>(session_id_, worker_thread_);
  access_request_->SetAccessParams(*access_params_);
  access_request_->SetRequestId(request_id_);
  // The session owns the request and the request holds these callbacks, so a strong pointer would
  // form a cycle and keep both alive. The weak one also lets a late callback find the session gone
  // and do nothing.
  std::weak_ptr<SessionCore> weak = weak_self_;
  access_request_->SetLogCallback([weak](const std::string& line) {
    if (auto self = weak.lock()) self->ReportLog(line);
  });
  if (auto manager = ReportManager()) access_request_->SetReportManager(manager);
  {
    std::lock_guard<std::mutex> lock(transport_mutex_);
    if (access_transport_) {
      access_request_->SetTransport(access_transport_);
      LogUtils::d(log_tag_, "DoConnectHttp: HybridAccessTransport set to AccessRequest");
    }
  }
  access_request_->Execute(clientSession, [weak](const AccessResponse& response) {
    auto self = weak.lock();
    if (!self) {
      LogUtils::d("SessionCore", "DoConnectHttp: SessionCore has been destroyed");
      return;
    }
    self->HandleAccessResponse(response);
  });
}

// Filters responses by state before looking at success, so a late failure cannot stop a session
// that is already connected or closed.
void SessionCore::HandleAccessResponse(const AccessResponse& response) {
  if (state_ == CONNECTED) {
    LogUtils::w(log_tag_, "DoConnectHttp: stale SDP response discarded — session is already CONNECTED (lifecycle_id=" +
                              std::to_string(lifecycle_id_) + ")");
    return;
  }
  if (state_ == CLOSED) {
    LogUtils::d(log_tag_, "DoConnectHttp: state_=CLOSED");
    return;
  }
  if (!response.success) {
    LogUtils::e(log_tag_, "Access request failed: " + response.error);
    // A reconnection whose access fails is a failed attempt: the next one may
    // find the cloud side back.
    if (reconnect_attempts_ > 0) {
      HandleConnectionFailure("Failed to connect: " + response.error);
      return;
    }
    // No reconnect is under way, as the attempt counter is 0 until a connection failure raises it,
    // so a failed first access ends the session.
    Stop("Failed to connect: " + response.error);
    return;
  }
  const std::string cost = "[LAUNCH_COST] access_request=" + std::to_string(response.duration_ms) + "ms";
  LogUtils::i(log_tag_, cost);
  ReportLog(cost);
  if (perf_collector_) perf_collector_->SetServerSessionCost(response.duration_ms);
  // Some instances failing does not end the session: with 1 of 4 failed, the log shows 1/4, the
  // event names that id and Start still runs.
  if (!response.failed_instances.empty()) {
    Json::Value ids(Json::arrayValue);
    for (const auto& id : response.failed_instances) ids.append(id);
    Json::Value data(Json::objectValue);
    data["instanceIds"] = ids;
    const std::string line = "[ACCESS] failed_instances=" + std::to_string(response.failed_instances.size()) +
                             "/" + std::to_string(access_params_ ? access_params_->instance_ids.size() : 0) +
                             " ids=" + StringUtil::ToJsonString(ids);
    LogUtils::w(log_tag_, line);
    ReportLog(line);
    TriggerEvent(Session::STREAMING_DISCONNECT, StringUtil::ToJsonString(data), false);
  }
  Start(response.server_session);
}

// Applies the server's answer. The state check comes first so that a rejected response leaves the
// ids, stored server session and timers untouched.
void SessionCore::Start(const std::string& serverSession) {
  if (state_ != INITED && state_ != RECONNECTION) {
    LogUtils::w(log_tag_, std::string("Start() rejected — unexpected state=") + StateName(state_) +
                              " (lifecycle_id=" + std::to_string(lifecycle_id_) +
                              "). Stale SDP response discarded.");
    return;
  }
  ++lifecycle_id_;
  negotiation_round_ = 0;
  const ServerSession::Result parsed = ServerSession::Parse(serverSession);
  if (!parsed.first) {
    LogUtils::e(log_tag_, "parse serverSession failed:" + std::to_string(serverSession.size()));
    // An unreadable answer stops the session outright, even during a reconnect; it does not use up
    // another attempt.
    Stop("Connection failed, serverSession invalid.");
    return;
  }
  server_session_ = parsed.second;
  // The server session holds the answer's ICE credentials and the user's
  // address: its size and the server's version only.
  const std::string line = "[START] server_session size=" + std::to_string(server_session_->decoded_json.size()) +
                           " server_version=" + server_session_->server_version;
  LogUtils::i(log_tag_, line);
  ReportServerSessionFields();
  ReportLog(line);
  // Base for the ICE connection cost, so it is set before the remote description lets the
  // connection proceed.
  start_ms_ = NowMs();
  if (!client_ || !client_->SetRemoteDescription(server_session_->sdp)) {
    LogUtils::e(log_tag_, "Failed to set remote description");
    Stop("Connection failed.");
    return;
  }
  // Multi-stream sessions get no screen config event; for the others an empty config is only
  // logged.
  if (AccessType() != MULTI_STREAM) {
    if (!server_session_->screen_config.empty()) {
      TriggerEvent(Session::SCREEN_CONFIG_CHANGE, server_session_->screen_config, true);
    } else {
      LogUtils::w(log_tag_, "screenConfig is empty");
    }
  }
  // Armed only once the answer is set; the early returns above leave no deadline behind.
  ArmDataChannelsDeadline();
}

void SessionCore::OnRemoteDescription() {
  Post("OnRemoteDescription", [this] { HandleRemoteDescription(); });
}

// Only logs and leaves state_ alone: the move to CONNECTED comes from HandleIceConnected.
void SessionCore::HandleRemoteDescription() {
  if (client_ && !client_->CanAcceptRemoteDescription()) {
    LogUtils::e(log_tag_, "[SDP-REJECT-LAYER2] OnRemoteDescription: PC cannot accept SDP in current state. PC signaling_state=" +
                              std::to_string(static_cast<int>(client_->GetSignalingState())));
    return;
  }
  LogUtils::d(log_tag_, "remote answer applied");
}

}  // namespace velksdk
