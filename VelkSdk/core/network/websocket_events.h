#pragma once

#include <exception>
#include <mutex>
#include <utility>

#include "core/network/websocket_client.h"
#include "logger/log_utils.h"

namespace velksdk {

// The four event callbacks of the WebSocket client under one lock. Each call
// runs with the lock held and skips a callback that is not set; what a
// callback throws is logged, not passed on.
class WebSocketEvents {
 public:
  void SetOnOpen(WebSocketClient::OpenCallback callback);
  void SetOnClose(WebSocketClient::CloseCallback callback);
  void SetOnError(WebSocketClient::ErrorCallback callback);
  void SetOnMessage(WebSocketClient::MessageCallback callback);
  void Clear();

  void NotifyOpen();
  void NotifyClose(int code, const std::string& reason);
  void NotifyError(const std::string& message);
  void NotifyMessage(const std::string& action, const Json::Value& data);

 private:
  std::mutex mutex_;
  WebSocketClient::OpenCallback on_open_;
  WebSocketClient::CloseCallback on_close_;
  WebSocketClient::ErrorCallback on_error_;
  WebSocketClient::MessageCallback on_message_;
};

// Runs a callback of the client's owner; an exception ends there with a log line.
template <class Callback, class... Args>
void CallWebSocketCallback(const Callback& callback, Args&&... args) {
  try {
    callback(std::forward<Args>(args)...);
  } catch (const std::exception& e) {
    LogUtils::e("WebSocketClient", std::string("Exception in callback: ") + e.what());
  } catch (...) {
    LogUtils::e("WebSocketClient", "Unknown exception in callback");
  }
}

}  // namespace velksdk
