/*
 * Sends an access request as a JSON POST through HttpRequestClient and reports the outcome as a
 * TransportResponse. SendRequest turns away requests it cannot or may not send, notes the send
 * time, posts the body and keeps the returned handle so that Cancel can reach it. The reply
 * handler passes the HttpResp through ToTransportResponse, which sorts it into transport failure,
 * unreadable answer, server error or success. Without a client the object stays usable, but each
 * request is answered with an error.
 */
#include "core/network/http_access_transport.h"

#include <chrono>
#include <exception>
#include <limits>

#include "core/network/plain_http_guard.h"
#include "logger/log_utils.h"
#include "utils/json_reader.h"
#include "utils/string_util.h"

namespace velksdk {

namespace {

constexpr const char* kTag = "HttpAccessTransport";
constexpr const char* kType = "http";

int64_t NowMs() {
  // A steady clock keeps durations right when the system time is changed.
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool FitsInt(const Json::Value& value) {
  // The order matters: isInt64 must hold before asInt64 is called. 4294967296 passes isInt64 but
  // fails the upper bound, and the text "5" fails at once.
  return value.isIntegral() && value.isInt64() &&
         value.asInt64() >= std::numeric_limits<int>::min() &&
         value.asInt64() <= std::numeric_limits<int>::max();
}

}  // namespace

HttpAccessTransport::HttpAccessTransport()
    : last_send_ms_(std::make_shared<std::atomic<int64_t>>(0)) {
  // A failed creation leaves client_ null instead of throwing, which IsAvailable then reports.
  try {
    client_ = CreateHttpClient();
  } catch (const std::exception& e) {
    LogUtils::e(kTag, std::string("Failed to create HttpRequestClient: ") + e.what());
  }
}

HttpAccessTransport::HttpAccessTransport(std::shared_ptr<HttpRequestClient> client)
    : client_(std::move(client)), last_send_ms_(std::make_shared<std::atomic<int64_t>>(0)) {}

HttpAccessTransport::~HttpAccessTransport() {
  Cancel();
  client_.reset();
}

bool HttpAccessTransport::IsAvailable() const { return client_ != nullptr; }

std::string HttpAccessTransport::GetTransportType() const { return kType; }

// Code -1 stands for a failed exchange or a status outside 200 to 299, -2 for an unreadable
// answer; otherwise the server's own Code is used. For example, status 200 with
// {"Code":7,"Message":"busy"} gives success false, code 7 and "busy".
TransportResponse HttpAccessTransport::ToTransportResponse(const HttpResp& reply,
                                                           int64_t durationMs) {
  TransportResponse response;
  response.transport = kType;
  response.duration_ms = durationMs;
  response.http_status = reply.status_code;
  response.raw_body = reply.body;
  if (!reply.error.empty()) {
    response.code = -1;
    response.message = "HTTP request failed: " + reply.error;
    if (!reply.error_detail.empty()) response.message += " [" + reply.error_detail + "]";
    return response;
  }
  if (reply.status_code < 200 || reply.status_code > 299) {
    response.code = -1;
    response.message =
        "HTTP request failed with status code: " + std::to_string(reply.status_code);
    return response;
  }
  Json::Value parsed;
  // Only an object can carry the reply's members.
  if (!JsonReader::Parse(reply.body, &parsed) || !parsed.isObject()) {
    response.code = -2;
    response.message = "Failed to parse JSON response";
    return response;
  }
  // Set before Code is examined, so the caller gets the parsed object even when the server reports
  // an error.
  response.data = parsed;
  response.success = true;
  // An object without Code counts as success.
  if (parsed.isMember("Code")) {
    if (!FitsInt(parsed["Code"])) {
      response.success = false;
      response.code = -2;
      response.message = "Malformed Code in response";
      return response;
    }
    response.code = parsed["Code"].asInt();
    if (response.code != 0) {
      response.success = false;
      const Json::Value& message = parsed["Message"];
      response.message = message.isString() ? message.asString() : "Server error";
    }
  }
  return response;
}

void HttpAccessTransport::SendRequest(const std::string& url, const std::string& action,
                                      const Json::Value& data,
                                      const std::map<std::string, std::string>& headers,
                                      Callback callback) {
  // This answer and the refusal below run the callback on the calling thread before SendRequest
  // returns. The callback is not checked, so it must not be empty.
  if (!client_) {
    TransportResponse response;
    response.message = "HttpRequestClient not initialized";
    response.transport = kType;
    callback(response);
    return;
  }
  if (PlainHttpGuard::Refuses(url)) {
    LogUtils::e(kTag, "Refused " + action + " request to " + url + ": plain http only to this machine");
    TransportResponse response;
    response.code = -1;
    response.message = "HTTP request failed: plain http only to this machine";
    response.transport = kType;
    callback(response);
    return;
  }
  // Stored before posting, because the reply handler subtracts this value and may run on another
  // thread.
  last_send_ms_->store(NowMs());
  try {
    const std::string body = StringUtil::ToJsonString(data);
    LogUtils::d(kTag, "Sending " + action + " request to: " + url);
    auto sentAt = last_send_ms_;
    auto handle = client_->PostAsync(
        url, body,
        [callback, sentAt](const HttpResp& reply) {
          callback(ToTransportResponse(reply, NowMs() - sentAt->load()));
        },
        headers);
    // Locked only once PostAsync has returned, so that call never runs under mutex_. The handle
    // stays here after the reply, until the next send or Cancel.
    std::lock_guard<std::mutex> lock(mutex_);
    in_flight_ = std::move(handle);
  } catch (const std::exception& e) {
    LogUtils::e(kTag, std::string("Exception in PostAsync: ") + e.what());
    TransportResponse response;
    response.code = -3;
    response.message = std::string("Exception sending request: ") + e.what();
    response.transport = kType;
    callback(response);
  }
}

void HttpAccessTransport::Cancel() {
  std::shared_ptr<HttpRequestHandle> handle;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taking the handle out under the lock lets Cancel run on it unlocked; a second call finds
    // null and does nothing.
    handle.swap(in_flight_);
  }
  if (handle) handle->Cancel();
}

void HttpAccessTransport::SetDebugMode(bool enabled) {
  // Without a client this setting, like the two below, is dropped silently.
  if (client_) client_->SetDebugMode(enabled);
}

void HttpAccessTransport::SetRetryConfig(int maxRetries, int firstTimeoutMs,
                                         double timeoutFactor) {
  if (client_) client_->SetRetryConfig(maxRetries, firstTimeoutMs, timeoutFactor);
}

void HttpAccessTransport::SetCaInfo(const std::string& caFile) {
  if (client_) client_->SetCaInfo(caFile);
}

std::shared_ptr<HttpAccessTransport> CreateHttpAccessTransport() {
  return std::make_shared<HttpAccessTransport>();
}

std::shared_ptr<HttpAccessTransport> CreateHttpAccessTransport(
    std::shared_ptr<HttpRequestClient> client) {
  return std::make_shared<HttpAccessTransport>(std::move(client));
}

}  // namespace velksdk
