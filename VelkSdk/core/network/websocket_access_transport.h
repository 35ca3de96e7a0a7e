#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/network/i_access_transport.h"
#include "core/network/websocket_client.h"
#include "rtc/TaskThread.h"

namespace velksdk {

// The access request as one action frame over the shared accelerator
// WebSocket, with a pending table and a time-out per request. Must be owned by
// a shared pointer (CreateWebSocketAccessTransport).
class WebSocketAccessTransport : public IAccessTransport,
                                 public std::enable_shared_from_this<WebSocketAccessTransport> {
 public:
  struct PendingRequest {
    std::string request_id;
    Callback callback;
    std::chrono::steady_clock::time_point start_time;
    std::string action;
  };

  explicit WebSocketAccessTransport(std::shared_ptr<WebSocketClient> client);
  ~WebSocketAccessTransport() override;

  bool IsAvailable() const override;
  std::string GetTransportType() const override;
  void SendRequest(const std::string& url, const std::string& action, const Json::Value& data,
                   const std::map<std::string, std::string>& headers, Callback callback) override;
  void Cancel() override;

  void SetRequestTimeout(int timeoutMs);
  void SetDebugMode(bool enabled);
  std::shared_ptr<WebSocketClient> GetWebSocketClient() const;
  size_t GetPendingRequestCount() const;

  static Json::Value TransformRequestData(const std::string& action, const Json::Value& data);
  static std::string GetResponseActionName(const std::string& action);

  // Hooks for the client's event callbacks.
  void OnWebSocketMessage(const std::string& action, const Json::Value& data);
  void OnWebSocketError(const std::string& error);
  void OnWebSocketClose(int code, const std::string& reason);

  void CompleteRequest(const std::string& requestId, const TransportResponse& response);
  void FailAllPendingRequests(const std::string& reason);

 private:
  void StartTimeoutTimer(const std::string& requestId);
  void OnAnswer(const std::string& requestId, const Callback& callback,
                std::chrono::steady_clock::time_point start, const std::string& action,
                const Json::Value& data);

  const std::shared_ptr<WebSocketClient> client_;
  mutable std::mutex mutex_;  // guards pending_ only; never held while calling a callback
  std::map<std::string, PendingRequest> pending_;
  std::atomic<int> timeout_ms_{15000};
  std::atomic<bool> debug_{false};
  // Runs the time-outs of every request of this transport.
  std::unique_ptr<rtc::TaskThread> timer_;
};

std::shared_ptr<WebSocketAccessTransport> CreateWebSocketAccessTransport(
    std::shared_ptr<WebSocketClient> client);

}  // namespace velksdk
