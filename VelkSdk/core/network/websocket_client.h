#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <json/value.h>

#include "core/network/websocket_config.h"

namespace velksdk {

// The one TLS WebSocket to the accelerator: JSON action frames matched to
// replies by request id, VerifyToken authentication, heartbeats and optional
// reconnection. Every socket step runs on the client's own I/O thread, and so
// do the event and reply callbacks.
class WebSocketClient {
 public:
  using ReplyCallback = std::function<void(const Json::Value& data)>;
  using OpenCallback = std::function<void()>;
  using CloseCallback = std::function<void(int code, const std::string& reason)>;
  using ErrorCallback = std::function<void(const std::string& message)>;
  using MessageCallback = std::function<void(const std::string& action, const Json::Value& data)>;

  static std::shared_ptr<WebSocketClient> Create();
  // Closes the connection and joins the I/O thread; no callback runs afterwards.
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  void SetConfig(const WebSocketConfig& config);
  WebSocketConfig GetConfig() const;

  void Connect();
  void Connect(const std::string& address);
  void Close();

  int GetStatus() const;
  bool IsConnected() const;
  // True once the accelerator has accepted the token on this connection.
  bool IsAuthenticated() const;
  void Authenticate(const std::string& token);
  void ConnectAndAuthenticate(const std::string& token);

  // Empty id when refused (not connected, or not authenticated for actions
  // other than VerifyToken and Heartbeat).
  std::string SendRequest(const std::string& action, const Json::Value& data,
                          ReplyCallback callback);
  void SendRawMessage(const std::string& text);

  // The event callbacks run under the client's callback lock: they must not
  // set callbacks, connect or authenticate on the same client.
  void SetOnOpen(OpenCallback callback);
  void SetOnClose(CloseCallback callback);
  void SetOnError(ErrorCallback callback);
  void SetOnMessage(MessageCallback callback);

  size_t GetPendingRequestCount() const;
  size_t GetQueuedFrameCount() const;

  class Impl;

 private:
  WebSocketClient();
  std::shared_ptr<Impl> impl_;
};

std::shared_ptr<WebSocketClient> CreateWebSocketClient();

}  // namespace velksdk
