/*
 * Carries an access request from its parameters to the caller's callback. Execute checks the
 * preconditions, logs the request and gives the transport a lambda; the first answer to reach it
 * is posted to the worker thread, where HandleTransportResponse sorts it into transport failure,
 * server error or a reply for ReadReply to take apart. The setters write plain members without a
 * lock, so they belong before Execute. Parameters are required, while a missing transport is
 * created. Failures found before sending reach the callback on the calling thread, before Execute
 * returns.
 */
#include "core/network/access_request.h"

#include <atomic>
#include <exception>

#include "core/network/access_protocol.h"
#include "core/network/http_access_transport.h"
#include "logger/log_utils.h"
#include "utils/crypto_utils.h"
#include "utils/string_util.h"

namespace velksdk {

namespace {

// Knows three spellings only: libcurl's "Timeout was reached" matches, "timed out" does not. The
// result decides just whether the extra timeout line is logged.
bool MentionsTimeout(const std::string& message) {
  return message.find("timeout") != std::string::npos ||
         message.find("Timeout") != std::string::npos ||
         message.find("TIMEOUT") != std::string::npos;
}

bool IsGroupLike(int accessType) { return accessType == GROUP || accessType == MULTI_STREAM; }

// Gives the same codes as AccessProtocol::EventCode, so a change to one has to be made in the
// other.
const char* ReportEventCode(int accessType) {
  switch (accessType) {
    case SINGLE:
      return "server_api_play";
    case GROUP:
      return "server_api_group_play";
    case MULTI_STREAM:
      return "server_api_streams_play";
    default:
      return "server_api_unknown";
  }
}

}  // namespace

AccessRequest::AccessRequest(const std::string& sessionId, rtc::TaskThread* workerThread)
    : SessionComponentBase("AccessRequest", sessionId), worker_thread_(workerThread) {}

AccessRequest::~AccessRequest() {
  // The transport is shared and can outlive this object, so dropping the pointer alone would not
  // stop a running transfer.
  if (transport_) transport_->Cancel();
}

void AccessRequest::SetAccessParams(const AccessParams& params) { params_ = params; }

void AccessRequest::SetTransport(std::shared_ptr<IAccessTransport> transport) {
  transport_ = std::move(transport);
}

std::shared_ptr<IAccessTransport> AccessRequest::GetTransport() const { return transport_; }

void AccessRequest::SetLogCallback(LogCallback callback) { log_callback_ = std::move(callback); }

void AccessRequest::SetRequestId(const std::string& requestId) { request_id_ = requestId; }

void AccessRequest::SetReportManager(std::shared_ptr<AccessReportSink> reportManager) {
  report_manager_ = std::move(reportManager);
}

void AccessRequest::ReportEvent(const std::string& resultCode, const std::string& resultMsg,
                                int64_t durationMs) const {
  // Reporting is optional: without a manager, or before parameters are set, the event is dropped
  // silently.
  if (!report_manager_ || !params_) return;
  report_manager_->ReportCustomEvent(ReportEventCode(params_->access_type), resultCode, resultMsg, 0,
                                     static_cast<double>(durationMs), params_->GetInstanceIdsString(), -1);
}

// Exceptions of the callback end here, because this is called midway through sending and
// answering, and a failing log must not cost the caller the answer.
void AccessRequest::ReportLog(const std::string& line) const {
  if (!log_callback_) return;
  try {
    log_callback_(line);
  } catch (const std::exception& e) {
    LogUtils::e(log_tag_, std::string("Exception in log callback: ") + e.what());
  } catch (...) {
    LogUtils::e(log_tag_, "Unknown exception in log callback");
  }
}

// With no stored id every call makes a new one, so Execute calls this once and uses the value for
// both the report field and the body.
std::string AccessRequest::CurrentRequestId() const {
  return request_id_.empty() ? CrptoUtils::Generate_UUID_v4() : request_id_;
}

std::string AccessRequest::BuildRequestData(const AccessParams& params,
                                            const std::string& clientSession) const {
  return StringUtil::ToJsonString(
      AccessProtocol::BuildRequestDataJson(params, clientSession, CurrentRequestId()));
}

void AccessRequest::EnsureTransport() {
  // A transport set by the caller is kept; a created one is stored, so later Execute and Cancel
  // calls use the same one.
  if (transport_) return;
  auto http = CreateHttpAccessTransport();
  if (LogUtils::GetLogLevel() <= 1) http->SetDebugMode(true);
  transport_ = http;
}

// Leaves success at its default of false. Unlike a failure that comes back from the transport,
// this one sends no report event.
void AccessRequest::Fail(const Callback& callback, const std::string& error) const {
  LogUtils::e(log_tag_, error);
  AccessResponse response;
  response.error = error;
  if (callback) callback(response);
}

void AccessRequest::Execute(const std::string& clientSession, Callback callback) {
  EnsureTransport();
  if (!transport_ || !transport_->IsAvailable()) {
    Fail(callback, "Transport not available");
    return;
  }
  if (!params_) {
    Fail(callback, "AccessParams not set, call SetAccessParams first");
    return;
  }
  if (!worker_thread_) {
    // Answers could not be delivered anywhere: say so instead of sending.
    Fail(callback, "Worker thread not available");
    return;
  }
  const AccessParams& params = *params_;
  const std::string requestId = CurrentRequestId();
  // Set before sending, so the id is in place when the answer gets reported.
  if (report_manager_) report_manager_->AddCommonParam("request_id", requestId);
  const Json::Value body = AccessProtocol::BuildRequestDataJson(params, clientSession, requestId);
  const auto headers = AccessProtocol::BuildRequestHeadersMap(params);
  const std::string url = AccessProtocol::BuildUrl(params);
  const std::string line = AccessProtocol::DescribeRequest(
      transport_->GetTransportType(), url, headers, body, StringUtil::ToJsonString(body).size());
  LogUtils::i(log_tag_, line);
  ReportLog(line);

  // All copies of the lambda share this flag; captured by value, each copy would hold its own and
  // a second answer could get through.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  // Lets the request be destroyed while a transfer runs; the callback is then not called. Without
  // an owning shared pointer the weak pointer is empty from the start, and any answer would be
  // dropped.
  std::weak_ptr<AccessRequest> weak = weak_from_this();
  // The worker and the tag are copied out so that the lambda can use them without touching the
  // object, which may be gone.
  rtc::TaskThread* worker = worker_thread_;
  const std::string tag = log_tag_;
  transport_->SendRequest(
      url, AccessProtocol::GetActionName(params), body, headers,
      [weak, callback, answered, worker, tag](const TransportResponse& response) {
        // exchange returns the old value: the first answer sees false and goes on, a later one
        // sees true and leaves. Being atomic, it lets one through even when two arrive together.
        if (answered->exchange(true)) {
          LogUtils::w("AccessRequest", "[" + response.transport +
                                           "] Response discarded — callback already fired by "
                                           "another transport");
          return;
        }
        auto self = weak.lock();
        if (!self) {
          LogUtils::w(tag, "AccessRequest object destroyed before response callback");
          return;
        }
        // The captured strong pointer keeps the request alive until the task has run, and the
        // response is copied because the reference ends with this call.
        bool posted = worker->post(
            [self, response, callback] { self->HandleTransportResponse(response, callback); });
        // With no worker to run it, the callback is called right here, on the thread that brought
        // the answer.
        if (!posted) {
          LogUtils::e(tag, "Worker thread not running, access answer cannot be delivered");
          AccessResponse failed;
          failed.error = "Worker thread not available";
          failed.transport = response.transport;
          failed.duration_ms = response.duration_ms;
          if (callback) callback(failed);
        }
      });
}

void AccessRequest::Cancel() {
  // The callback is not called from here, and an answer already posted to the worker is still
  // handled.
  if (transport_) transport_->Cancel();
}

void AccessRequest::HandleTransportResponse(const TransportResponse& response,
                                            const Callback& callback) {
  // The body carries the server session (credentials and the answer): size only.
  std::string line = "[" + response.transport + "] Response: success=" +
                     (response.success ? "true" : "false") +
                     ", code=" + std::to_string(response.code) +
                     ", status=" + std::to_string(response.http_status) +
                     ", duration=" + std::to_string(response.duration_ms) + "ms";
  if (!response.raw_body.empty()) {
    line += ", bodySize=" + std::to_string(response.raw_body.size()) + "B";
  }
  LogUtils::i(log_tag_, line);
  ReportLog(line);

  // Execute checked params_ before sending and no setter empties it. It is read afresh, though:
  // SetAccessParams during a transfer would change the type by which the answer is judged.
  const AccessParams& params = *params_;
  AccessResponse result;
  result.duration_ms = response.duration_ms;
  result.transport = response.transport;
  // Status 0 counts as none given and leaves the verdict to success. Otherwise 204 passes, while
  // 199 or 302 fails even when success is true.
  const bool httpFailed =
      response.http_status != 0 && (response.http_status < 200 || response.http_status > 299);
  if (!response.success || httpFailed) {
    result.error = response.message;
    if (MentionsTimeout(response.message)) {
      const std::string timeoutLine =
          "[TIMEOUT] Transport: " + response.transport +
          ", AccessType: " + AccessTypeName(params.access_type) +
          ", InstanceIds: " + params.GetInstanceIdsString() +
          ", URL: " + AccessProtocol::BuildUrl(params) +
          ", Duration: " + std::to_string(response.duration_ms) + "ms, Error: " + response.message;
      LogUtils::e(log_tag_, timeoutLine);
      ReportLog(timeoutLine);
    }
    ReportEvent(std::to_string(response.code), response.message, response.duration_ms);
  } else if (response.code != 0) {
    // The exchange itself worked, but the server refused the request; the prefix tells callers the
    // two kinds of failure apart.
    result.error = "Server error: " + response.message;
    LogUtils::e(log_tag_, "Server returned error Code: " + std::to_string(response.code) +
                              ", message: " + response.message);
    ReportEvent(std::to_string(response.code), response.message, response.duration_ms);
  } else {
    ReadReply(response.data, &result);
    if (result.success) ReportEvent("0", "success", response.duration_ms);
  }
  if (callback) callback(result);
}

// Stops at the first problem, and fields read before it stay filled, so a failed result may still
// carry app_id and failed_instances.
void AccessRequest::ReadReply(const Json::Value& data, AccessResponse* result) const {
  auto fail = [&](const std::string& error) {
    result->success = false;
    result->error = error;
    LogUtils::e(log_tag_, error);
  };
  if (!data.isObject()) return fail("Response is not a JSON object");
  // A const lookup of a missing key yields null, so an absent AppId is accepted and becomes 0.
  const Json::Value& appId = data["AppId"];
  // Checked first because asInt64 throws on a value it cannot represent: 7.5, "7" or a number
  // beyond the int64 range fails here instead.
  if (!appId.isNull() && !(appId.isIntegral() && appId.isInt64())) {
    return fail("Response AppId is not an integer");
  }
  result->app_id = appId.isNull() ? 0 : appId.asInt64();
  const Json::Value& failed = data["FailedInstances"];
  if (failed.isArray()) {
    for (const auto& id : failed) {
      // Entries that are not strings are skipped and do not fail the reply.
      if (id.isString()) result->failed_instances.push_back(id.asString());
    }
  }
  // Provisional: the type-specific checks below turn it back to false when they fail.
  result->success = true;
  const int type = params_->access_type;
  if (IsGroupLike(type)) {
    const Json::Value& groupId = data["GroupControlId"];
    // A missing or null id is accepted and becomes an empty string; only another type fails.
    if (!groupId.isNull() && !groupId.isString()) {
      return fail("Response GroupControlId is not a string");
    }
    result->group_control_id = groupId.isString() ? groupId.asString() : std::string();
    const Json::Value& sessions = data["ServerSessions"];
    // The order matters, as indexing an object by number is an error in jsoncpp. One client
    // session was sent, and only the first server session is read.
    if (!sessions.isArray() || sessions.empty() || !sessions[0].isString()) {
      return fail("Response missing ServerSessions");
    }
    result->server_session = sessions[0].asString();
  } else if (type == SINGLE) {
    const Json::Value& session = data["ServerSession"];
    // An empty string passes this test; a missing key or another type does not.
    if (!session.isString()) return fail("Response missing ServerSession");
    result->server_session = session.asString();
  } else {
    result->success = false;
    result->error = "Unsupported connect type";
    LogUtils::e(log_tag_, "Unknown connect type: " + std::to_string(type));
  }
}

}  // namespace velksdk
