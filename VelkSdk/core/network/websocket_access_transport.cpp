/*
 * Sends each access request through the shared WebSocketClient and hands its outcome to the
 * caller's callback. SendRequest stores a pending entry under the id the client returns and starts
 * a timer; the reply, the timer, CompleteRequest or a bulk failure then removes the entry. mutex_
 * covers the table, and callbacks run after it is released, so they may send again. The object
 * must be owned by a shared pointer, because reply and timer handlers hold weak pointers from
 * weak_from_this.
 */
#include "core/network/websocket_access_transport.h"

#include <vector>

#include "core/network/access_protocol.h"
#include "logger/log_utils.h"
#include "utils/string_util.h"

namespace velksdk {

namespace {

constexpr const char* kTag = "WebSocketAccessTransport";

int64_t ElapsedMs(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

TransportResponse Failure(const std::string& message, int64_t durationMs) {
  TransportResponse response;
  response.success = false;
  response.code = -1;
  response.message = message;
  response.duration_ms = durationMs;
  response.transport = "websocket";
  return response;
}

// Success here means that an answer arrived; the service's verdict is in code. A missing Code
// gives 0, "Code": 7 gives 7, and a string or 3000000000 gives -1.
TransportResponse Answer(const Json::Value& data, int64_t durationMs) {
  TransportResponse response;
  response.success = true;
  response.transport = "websocket";
  response.duration_ms = durationMs;
  // Data that is no object, such as null or an array, keeps code 0 and an empty message.
  if (data.isObject()) {
    const Json::Value& code = data["Code"];
    const Json::Value& message = data["Message"];
    // A Code that is no 32-bit integer cannot say "accepted".
    response.code = code.isNull() ? 0 : code.isInt() ? code.asInt() : -1;
    response.message = message.isString() ? message.asString() : std::string();
  }
  response.data = data;
  response.raw_body = StringUtil::ToJsonString(data);
  return response;
}

// Runs a callback and keeps its exceptions from unwinding into the client's I/O thread or the
// timer thread, where other requests are served.
void Deliver(const IAccessTransport::Callback& callback, const TransportResponse& response) {
  if (!callback) return;
  try {
    callback(response);
  } catch (const std::exception& e) {
    LogUtils::e(kTag, std::string("Exception in response callback: ") + e.what());
  } catch (...) {
    LogUtils::e(kTag, "Unknown exception in response callback");
  }
}

}  // namespace

WebSocketAccessTransport::WebSocketAccessTransport(std::shared_ptr<WebSocketClient> client)
    : client_(std::move(client)),
      timer_(rtc::TaskThread::create("velk_ws_timeouts", LogUtils::TaskThreadLog(kTag))) {
  // The timer runs even without a client; SendRequest then answers with a failure before any
  // time-out is posted.
  timer_->start();
  if (client_) {
    LogUtils::d(kTag, "WebSocketAccessTransport created");
  } else {
    LogUtils::e(kTag, "WebSocketClient is null");
  }
}

WebSocketAccessTransport::~WebSocketAccessTransport() {
  // By now weak pointers to this object no longer lock, so replies and timers cannot answer the
  // open requests; this call does.
  FailAllPendingRequests("Transport destroyed");
  timer_->stop();
  LogUtils::d(kTag, "WebSocketAccessTransport destroyed");
}

std::shared_ptr<WebSocketAccessTransport> CreateWebSocketAccessTransport(
    std::shared_ptr<WebSocketClient> client) {
  return std::make_shared<WebSocketAccessTransport>(std::move(client));
}

// Also true while connected but not yet authenticated; the client then refuses an ordinary action
// and SendRequest reports a failed send.
bool WebSocketAccessTransport::IsAvailable() const { return client_ && client_->IsConnected(); }

std::string WebSocketAccessTransport::GetTransportType() const { return "websocket"; }

std::shared_ptr<WebSocketClient> WebSocketAccessTransport::GetWebSocketClient() const {
  return client_;
}

void WebSocketAccessTransport::SetRequestTimeout(int timeoutMs) {
  // Read when a request's timer starts, so requests already sent keep their old limit.
  timeout_ms_ = timeoutMs;
  LogUtils::d(kTag, "Request timeout set to: " + std::to_string(timeoutMs) + "ms");
}

void WebSocketAccessTransport::SetDebugMode(bool enabled) {
  debug_ = enabled;
  LogUtils::d(kTag, std::string("Debug mode: ") + (enabled ? "enabled" : "disabled"));
}

Json::Value WebSocketAccessTransport::TransformRequestData(const std::string&,
                                                           const Json::Value& data) {
  return data;
}

std::string WebSocketAccessTransport::GetResponseActionName(const std::string& action) {
  return action + "Response";
}

size_t WebSocketAccessTransport::GetPendingRequestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size();
}

void WebSocketAccessTransport::SendRequest(const std::string& url, const std::string& action,
                                           const Json::Value& data,
                                           const std::map<std::string, std::string>& headers,
                                           Callback callback) {
  (void)url;
  (void)headers;  // the socket was authenticated beforehand
  if (!client_) {
    LogUtils::e(kTag, "WebSocketClient is null");
    Deliver(callback, Failure("WebSocket client not initialized", 0));
    return;
  }
  if (!client_->IsConnected()) {
    LogUtils::e(kTag, "WebSocket not connected");
    Deliver(callback, Failure("WebSocket not connected", 0));
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  const Json::Value body = TransformRequestData(action, data);
  if (debug_.load()) {
    LogUtils::d(kTag, "Sending request, action: " + action +
                          ", data: " + StringUtil::ToJsonString(AccessProtocol::MaskedBody(body)));
  }
  // A weak pointer lets the transport be destroyed while the client still holds the handler.
  std::weak_ptr<WebSocketAccessTransport> weak = weak_from_this();
  // The handler must exist before the client returns the id, so the id reaches it through this
  // shared string, written and read under mutex_.
  auto holder = std::make_shared<std::string>();
  auto handler = [weak, callback, start, action, holder](const Json::Value& reply) {
    auto self = weak.lock();
    if (!self) {
      LogUtils::w(kTag, "Transport destroyed before response received");
      return;
    }
    std::string id;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      id = *holder;
    }
    self->OnAnswer(id, callback, start, action, reply);
  };
  std::string id;
  {
    // Held across the send, so an answer that comes at once finds its entry.
    std::lock_guard<std::mutex> lock(mutex_);
    // The client must not call the handler inside this call, as the handler locks mutex_ too; it
    // queues the frame and replies later from its I/O thread.
    id = client_->SendRequest(action, body, handler);
    if (!id.empty()) {
      *holder = id;
      pending_[id] = PendingRequest{id, callback, start, action};
    }
  }
  // An empty id means that the client refused: no entry was stored, so the failure is delivered
  // here.
  if (id.empty()) {
    LogUtils::e(kTag, "Failed to send WebSocket request");
    Deliver(callback, Failure("Failed to send WebSocket request", ElapsedMs(start)));
    return;
  }
  if (debug_.load()) LogUtils::d(kTag, "Request sent with id: " + id);
  // If the reply has already come, the entry is gone and the timer will find nothing to do.
  StartTimeoutTimer(id);
}

// Finishes a request with the callback copied into the reply handler, so it needs no table entry
// to deliver.
void WebSocketAccessTransport::OnAnswer(const std::string& requestId, const Callback& callback,
                                        std::chrono::steady_clock::time_point start,
                                        const std::string& action, const Json::Value& data) {
  if (!requestId.empty()) {
    bool removed = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      removed = pending_.erase(requestId) > 0;
    }
    if (removed && debug_.load()) {
      LogUtils::d(kTag, "Request completed and removed from pending: " + requestId);
    }
  }
  const TransportResponse response = Answer(data, ElapsedMs(start));
  if (debug_.load()) {
    LogUtils::d(kTag, "Response received, action: " + action + ", code: " +
                          std::to_string(response.code) +
                          ", duration: " + std::to_string(response.duration_ms) + "ms");
  }
  // Also after a time-out or a bulk failure: the hybrid drops such late answers.
  Deliver(callback, response);
}

void WebSocketAccessTransport::StartTimeoutTimer(const std::string& requestId) {
  const int timeoutMs = timeout_ms_.load();
  std::weak_ptr<WebSocketAccessTransport> weak = weak_from_this();
  timer_->postDelayed(
      [weak, requestId, timeoutMs] {
        auto self = weak.lock();
        if (!self) return;
        Callback callback;
        std::chrono::steady_clock::time_point start;
        {
          std::lock_guard<std::mutex> lock(self->mutex_);
          auto found = self->pending_.find(requestId);
          // Already answered, cancelled or failed: whoever erases the entry first keeps the
          // time-out silent.
          if (found == self->pending_.end()) return;
          callback = std::move(found->second.callback);
          start = found->second.start_time;
          self->pending_.erase(found);
        }
        LogUtils::e(kTag, "Request timeout: " + requestId);
        Deliver(callback, Failure("Request timeout after " + std::to_string(timeoutMs) + "ms",
                                  ElapsedMs(start)));
      },
      std::max(0, timeoutMs));
}

// Ends a request from outside the reply path; an id that is unknown or already finished is
// ignored.
void WebSocketAccessTransport::CompleteRequest(const std::string& requestId,
                                               const TransportResponse& response) {
  Callback callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = pending_.find(requestId);
    if (found == pending_.end()) return;
    callback = std::move(found->second.callback);
    pending_.erase(found);
  }
  Deliver(callback, response);
}

void WebSocketAccessTransport::FailAllPendingRequests(const std::string& reason) {
  std::map<std::string, PendingRequest> pending;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapping empties the table in one step under the lock; a request that a callback sends below
    // goes into the fresh table and is not failed with the others.
    pending.swap(pending_);
  }
  for (const auto& [id, request] : pending) {
    Deliver(request.callback, Failure(reason, ElapsedMs(request.start_time)));
  }
  if (!pending.empty()) {
    LogUtils::w(kTag, "Failed " + std::to_string(pending.size()) + " pending requests: " + reason);
  }
}

void WebSocketAccessTransport::Cancel() {
  LogUtils::i(kTag, "Cancelling all pending requests");
  FailAllPendingRequests("Request cancelled");
}

void WebSocketAccessTransport::OnWebSocketMessage(const std::string& action, const Json::Value&) {
  if (debug_.load()) LogUtils::d(kTag, "Received message, action: " + action);
}

void WebSocketAccessTransport::OnWebSocketError(const std::string& error) {
  LogUtils::e(kTag, "WebSocket error: " + error);
  FailAllPendingRequests("WebSocket error: " + error);
}

// The client drops its reply handlers uncalled when the connection goes, so this hook ends the
// waiting requests before their time-outs.
void WebSocketAccessTransport::OnWebSocketClose(int code, const std::string& reason) {
  LogUtils::w(kTag, "WebSocket closed, code: " + std::to_string(code) + ", reason: " + reason);
  FailAllPendingRequests("WebSocket closed: " + reason);
}

}  // namespace velksdk
