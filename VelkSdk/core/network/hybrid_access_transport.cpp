/*
 * Routes each request to a WebSocket or an HTTP transport and can repeat a failed WebSocket
 * request over HTTP. SendRequest picks the transport under mutex_ and sends after releasing it.
 * With fallback on, the socket's answer passes through OnWebSocketResponse, which delivers it,
 * sends the request again or drops it. The ids of timed-out requests are kept under a second
 * mutex, which is never held together with mutex_.
 */
#include "core/network/hybrid_access_transport.h"

#include <chrono>

#include "logger/log_utils.h"

namespace velksdk {

namespace {

constexpr const char* kTag = "HybridAccessTransport";

bool Contains(const std::string& text, std::initializer_list<const char*> words) {
  for (const char* word : words) {
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

TransportResponse NoTransport() {
  TransportResponse response;
  response.success = false;
  response.code = 0;
  response.message = "No transport available";
  response.transport = "hybrid";
  return response;
}

// Calling an empty std::function throws, so a request without a callback is caught here.
void Deliver(const IAccessTransport::Callback& callback, const TransportResponse& response) {
  if (callback) callback(response);
}

}  // namespace

const char* HybridStrategyName(HybridStrategy strategy) {
  switch (strategy) {
    case WEBSOCKET_FIRST: return "WEBSOCKET_FIRST";
    case HTTP_ONLY: return "HTTP_ONLY";
    case WEBSOCKET_ONLY: return "WEBSOCKET_ONLY";
    default: return "UNKNOWN";
  }
}

// One request sent over the WebSocket with the HTTP attempt in reserve.
struct HybridAccessTransport::Wrapped {
  // These are copies, because the caller's arguments may be gone when the socket's answer calls
  // for the HTTP attempt. request_id is the key for the time-out mark.
  std::string url;
  std::string action;
  Json::Value data;
  std::map<std::string, std::string> headers;
  Callback callback;
  std::string transport_type;
  std::string request_id;
};

HybridAccessTransport::HybridAccessTransport(std::shared_ptr<WebSocketAccessTransport> webSocket,
                                             std::shared_ptr<HttpAccessTransport> http)
    : web_socket_(std::move(webSocket)), http_(std::move(http)) {
  // A null pointer is logged, not refused: requests can still go over the WebSocket, and each use
  // of http_ tests it first.
  if (!http_) LogUtils::e(kTag, "HTTP transport is required for HybridAccessTransport");
}

// Weak references to this object have expired by now, so a WebSocket answer that arrives from here
// on goes straight to the caller's callback, without fallback.
HybridAccessTransport::~HybridAccessTransport() { Cancel(); }

std::shared_ptr<HybridAccessTransport> CreateHybridAccessTransport(
    std::shared_ptr<WebSocketAccessTransport> webSocket, std::shared_ptr<HttpAccessTransport> http) {
  return std::make_shared<HybridAccessTransport>(std::move(webSocket), std::move(http));
}

std::shared_ptr<HybridAccessTransport> CreateHybridAccessTransport(
    std::shared_ptr<HttpAccessTransport> http) {
  // Starts with HTTP alone; SetWebSocketTransport can add the socket later.
  return std::make_shared<HybridAccessTransport>(nullptr, std::move(http));
}

std::shared_ptr<HybridAccessTransport> CreateHybridAccessTransport(
    std::shared_ptr<WebSocketClient> client) {
  auto webSocket = client ? CreateWebSocketAccessTransport(std::move(client)) : nullptr;
  return std::make_shared<HybridAccessTransport>(std::move(webSocket), CreateHttpAccessTransport());
}

bool HybridAccessTransport::IsAvailable() const {
  // The transports are asked with mutex_ held, so their IsAvailable must not call back into a
  // method here that locks it.
  std::lock_guard<std::mutex> lock(mutex_);
  const bool ws = web_socket_ && web_socket_->IsAvailable();
  const bool http = http_ && http_->IsAvailable();
  switch (strategy_) {
    case HTTP_ONLY: return http;
    case WEBSOCKET_ONLY: return ws;
    default: return ws || http;
  }
}

std::string HybridAccessTransport::GetTransportType() const { return "hybrid"; }

// Null means that no transport the strategy allows is available now. Under WEBSOCKET_FIRST, HTTP
// steps in for an unavailable socket even with automatic fallback off; that switch concerns
// requests the socket has already taken.
std::shared_ptr<IAccessTransport> HybridAccessTransport::SelectTransport() const {
  const bool ws = web_socket_ && web_socket_->IsAvailable();
  const bool http = http_ && http_->IsAvailable();
  switch (strategy_) {
    case WEBSOCKET_FIRST:
      if (ws) return web_socket_;
      return http ? std::shared_ptr<IAccessTransport>(http_) : nullptr;
    case HTTP_ONLY: return http ? std::shared_ptr<IAccessTransport>(http_) : nullptr;
    case WEBSOCKET_ONLY: return ws ? std::shared_ptr<IAccessTransport>(web_socket_) : nullptr;
    default: return nullptr;
  }
}

void HybridAccessTransport::SendRequest(const std::string& url, const std::string& action,
                                        const Json::Value& data,
                                        const std::map<std::string, std::string>& headers,
                                        Callback callback) {
  std::shared_ptr<IAccessTransport> chosen;
  std::shared_ptr<WebSocketAccessTransport> webSocket;
  std::shared_ptr<HttpAccessTransport> http;
  {
    // The choice and the copies are made under one lock, so they belong together. Sending waits
    // until it is released: a transport that answers at once could otherwise enter
    // OnWebSocketResponse, which locks mutex_ again, and hang.
    std::lock_guard<std::mutex> lock(mutex_);
    chosen = SelectTransport();
    active_ = chosen;
    webSocket = web_socket_;
    http = http_;
  }
  if (!chosen) {
    LogUtils::e(kTag, "No transport available for request");
    Deliver(callback, NoTransport());
    return;
  }
  const std::string type = chosen->GetTransportType();
  if (debug_.load()) LogUtils::d(kTag, "Selected transport: " + type + " for action: " + action);
  // The answer is intercepted only if HTTP could take over at this moment; otherwise the chosen
  // transport gets the caller's callback directly.
  const bool wrap = auto_fallback_.load() && type == "websocket" && http && http->IsAvailable();
  if (!wrap) {
    chosen->SendRequest(url, action, data, headers, std::move(callback));
    return;
  }
  auto request = std::make_shared<Wrapped>(
      Wrapped{url, action, data, headers, std::move(callback), type, GenerateRequestId()});
  // A weak reference, so that a pending request does not keep this object alive.
  std::weak_ptr<HybridAccessTransport> weak = weak_from_this();
  webSocket->SendRequest(url, action, data, headers,
                         [weak, request](const TransportResponse& response) {
                           if (auto self = weak.lock()) {
                             self->OnWebSocketResponse(*request, response);
                           } else {
                             Deliver(request->callback, response);
                           }
                         });
}

// Decides what becomes of the socket's answer. After a message such as "Request timeout" the id is
// marked and the request goes out over HTTP; if the socket then still reports success, the mark
// causes that answer to be dropped. An error that does not concern the transport, such as "invalid
// token", is delivered without a second send.
void HybridAccessTransport::OnWebSocketResponse(const Wrapped& request,
                                                const TransportResponse& response) {
  bool marked = IsWsRequestTimedOut(request.request_id);
  if (IsTransportError(response)) {
    if (IsTimeout(response)) {
      MarkWsRequestAsTimedOut(request.request_id);
      LogUtils::w(kTag, "WebSocket request timeout, attempting HTTP fallback. Error: " +
                            response.message);
      marked = true;
    } else {
      LogUtils::w(kTag, "WebSocket request failed with transport error, attempting HTTP "
                        "fallback. Error: " + response.message);
    }
    std::shared_ptr<HttpAccessTransport> http;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Moved to HTTP before the send, so that Cancel reaches the repeated request.
      active_ = http_;
      http = http_;
    }
    if (http && http->IsAvailable()) {
      if (debug_.load()) LogUtils::d(kTag, "Falling back to HTTP transport");
      // The HTTP answer goes to the caller's callback, not back through this method, so an HTTP
      // failure starts no further fallback.
      http->SendRequest(request.url, request.action, request.data, request.headers,
                        request.callback);
      return;
    }
    Deliver(request.callback, response);
    ClearWsTimeoutMark(request.request_id);
    return;
  }
  if (marked) {
    LogUtils::w(kTag, "WebSocket response arrived after timeout, discarding it. Waiting for "
                      "HTTP fallback response.");
    ClearWsTimeoutMark(request.request_id);
    return;
  }
  ClearWsTimeoutMark(request.request_id);
  Deliver(request.callback, response);
}

// Works per transport, not per request, and reaches the one used last. Taking active_ out makes a
// second call do nothing until another send sets it.
void HybridAccessTransport::Cancel() {
  std::shared_ptr<IAccessTransport> active;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    active.swap(active_);
  }
  if (active) active->Cancel();
}

// Counts for later selections; a send that has already copied its transport goes on with that one.
void HybridAccessTransport::SetWebSocketTransport(
    std::shared_ptr<WebSocketAccessTransport> webSocket) {
  std::lock_guard<std::mutex> lock(mutex_);
  web_socket_ = std::move(webSocket);
  if (debug_.load()) {
    LogUtils::d(kTag, web_socket_ ? "WebSocket transport set" : "WebSocket transport cleared");
  }
}

std::shared_ptr<WebSocketAccessTransport> HybridAccessTransport::GetWebSocketTransport() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return web_socket_;
}

std::shared_ptr<HttpAccessTransport> HybridAccessTransport::GetHttpTransport() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return http_;
}

void HybridAccessTransport::SetStrategy(HybridStrategy strategy) {
  std::lock_guard<std::mutex> lock(mutex_);
  strategy_ = strategy;
  if (debug_.load()) LogUtils::d(kTag, std::string("Strategy set to: ") + HybridStrategyName(strategy));
}

HybridStrategy HybridAccessTransport::GetStrategy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return strategy_;
}

void HybridAccessTransport::SetAutoFallback(bool enabled) {
  auto_fallback_ = enabled;
  if (debug_.load()) {
    LogUtils::d(kTag, std::string("Auto fallback ") + (enabled ? "enabled" : "disabled"));
  }
}

bool HybridAccessTransport::IsAutoFallbackEnabled() const { return auto_fallback_.load(); }

void HybridAccessTransport::SetDebugMode(bool enabled) {
  debug_ = enabled;
  std::lock_guard<std::mutex> lock(mutex_);
  if (web_socket_) web_socket_->SetDebugMode(enabled);
  if (http_) http_->SetDebugMode(enabled);
}

bool HybridAccessTransport::IsWebSocketAvailable() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return web_socket_ && web_socket_->IsAvailable();
}

bool HybridAccessTransport::IsHttpAvailable() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return http_ && http_->IsAvailable();
}

// Works out the choice afresh instead of reading active_, so it tells what a request sent now
// would use.
std::string HybridAccessTransport::GetActiveTransportType() const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto chosen = SelectTransport();
  return chosen ? chosen->GetTransportType() : "none";
}

std::string HybridAccessTransport::GenerateRequestId() {
  // The counter is shared by the whole process, so ids made in the same millisecond still differ:
  // "hybrid-5000-0" and "hybrid-5000-1".
  static std::atomic<uint64_t> sequence{0};
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
  return "hybrid-" + std::to_string(now) + "-" + std::to_string(sequence.fetch_add(1));
}

bool HybridAccessTransport::IsTransportError(const TransportResponse& response) {
  // Seven is the length of the shortest words below, such as "timeout", so a shorter message could
  // not match.
  if (response.success || response.message.size() < 7) return false;
  return Contains(response.message,
                  {"timeout", "Timeout", "TIMEOUT", "connection", "Connection", "connect",
                   "Connect", "disconnected", "Disconnected", "not connected", "Not connected",
                   "network", "Network", "WebSocket", "websocket"});
}

// Narrower than IsTransportError: "WebSocket timeout" passes both tests, "Connection closed" only
// the other.
bool HybridAccessTransport::IsTimeout(const TransportResponse& response) {
  return IsTransportError(response) &&
         Contains(response.message, {"timeout", "Timeout", "TIMEOUT"});
}

void HybridAccessTransport::MarkWsRequestAsTimedOut(const std::string& requestId) {
  {
    std::lock_guard<std::mutex> lock(marks_mutex_);
    timed_out_.insert(requestId);
  }
  if (debug_.load()) LogUtils::d(kTag, "Marked WebSocket request as timed out: " + requestId);
}

bool HybridAccessTransport::IsWsRequestTimedOut(const std::string& requestId) const {
  std::lock_guard<std::mutex> lock(marks_mutex_);
  return timed_out_.count(requestId) > 0;
}

// Erasing an id that was not marked does nothing, so callers need not check first.
void HybridAccessTransport::ClearWsTimeoutMark(const std::string& requestId) {
  {
    std::lock_guard<std::mutex> lock(marks_mutex_);
    timed_out_.erase(requestId);
  }
  if (debug_.load()) LogUtils::d(kTag, "Cleared WebSocket timeout mark for: " + requestId);
}

}  // namespace velksdk
