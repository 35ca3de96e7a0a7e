/*
 * Puts a WebSocket and an HTTP transport behind the single IAccessTransport interface. The
 * strategy decides where a request starts; automatic fallback, off by default, decides whether a
 * failed WebSocket request may move on to HTTP. One mutex guards the transports and the strategy,
 * another the time-out marks, and the two switches are atomic so that they can be read without
 * either.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "core/network/http_access_transport.h"
#include "core/network/i_access_transport.h"
#include "core/network/websocket_access_transport.h"

namespace velksdk {

// WEBSOCKET_FIRST selects HTTP when the socket is unavailable; the other two name one transport,
// and selection offers no substitute for it.
enum HybridStrategy : int32_t {
  WEBSOCKET_FIRST = 0,
  HTTP_ONLY = 1,
  WEBSOCKET_ONLY = 2,
};

const char* HybridStrategyName(HybridStrategy strategy);

// Picks the WebSocket or the HTTP transport per request; with automatic
// fallback a WebSocket request that fails on the way (time-out, connection,
// socket) is sent again over HTTP, and the late WebSocket answer of a timed-out
// request is dropped. Must be owned by a shared pointer.
class HybridAccessTransport : public IAccessTransport,
                              public std::enable_shared_from_this<HybridAccessTransport> {
 public:
  // Either pointer may be null; a missing transport counts as unavailable.
  HybridAccessTransport(std::shared_ptr<WebSocketAccessTransport> webSocket,
                        std::shared_ptr<HttpAccessTransport> http);
  ~HybridAccessTransport() override;

  bool IsAvailable() const override;
  std::string GetTransportType() const override;
  void SendRequest(const std::string& url, const std::string& action, const Json::Value& data,
                   const std::map<std::string, std::string>& headers, Callback callback) override;
  void Cancel() override;

  void SetWebSocketTransport(std::shared_ptr<WebSocketAccessTransport> webSocket);
  std::shared_ptr<WebSocketAccessTransport> GetWebSocketTransport() const;
  std::shared_ptr<HttpAccessTransport> GetHttpTransport() const;
  void SetStrategy(HybridStrategy strategy);
  HybridStrategy GetStrategy() const;
  void SetAutoFallback(bool enabled);
  bool IsAutoFallbackEnabled() const;
  void SetDebugMode(bool enabled);
  bool IsWebSocketAvailable() const;
  bool IsHttpAvailable() const;
  std::string GetActiveTransportType() const;

  static std::string GenerateRequestId();
  // Judges by the words in the message; a successful response is no error, whatever its text.
  static bool IsTransportError(const TransportResponse& response);
  static bool IsTimeout(const TransportResponse& response);

  // The mark methods take the id that GenerateRequestId gave to the wrapped request.
  void MarkWsRequestAsTimedOut(const std::string& requestId);
  bool IsWsRequestTimedOut(const std::string& requestId) const;
  void ClearWsTimeoutMark(const std::string& requestId);

 private:
  struct Wrapped;
  // Called with mutex_ held.
  std::shared_ptr<IAccessTransport> SelectTransport() const;
  void OnWebSocketResponse(const Wrapped& request, const TransportResponse& response);

  mutable std::mutex mutex_;  // transports, strategy, active transport
  std::shared_ptr<WebSocketAccessTransport> web_socket_;
  std::shared_ptr<HttpAccessTransport> http_;
  // Transport of the latest send or fallback, kept for Cancel; null before the first send and
  // after Cancel.
  std::shared_ptr<IAccessTransport> active_;
  HybridStrategy strategy_ = WEBSOCKET_FIRST;

  mutable std::mutex marks_mutex_;
  // Ids of WebSocket requests that timed out, by which a late answer is recognised.
  std::set<std::string> timed_out_;

  std::atomic<bool> auto_fallback_{false};
  std::atomic<bool> debug_{false};
};

std::shared_ptr<HybridAccessTransport> CreateHybridAccessTransport(
    std::shared_ptr<WebSocketAccessTransport> webSocket, std::shared_ptr<HttpAccessTransport> http);
std::shared_ptr<HybridAccessTransport> CreateHybridAccessTransport(
    std::shared_ptr<HttpAccessTransport> http);
std::shared_ptr<HybridAccessTransport> CreateHybridAccessTransport(
    std::shared_ptr<WebSocketClient> client);

}  // namespace velksdk
