/*
 * Holds the client's event callbacks and runs them directly on the thread that raises the event.
 * Setters, Clear and the Notify methods share one non-recursive mutex, so events reach the
 * callbacks one at a time and a slow callback holds up the others. A callback must not call back
 * into this object, since it would wait for a lock its own thread already holds.
 */
#include "core/network/websocket_events.h"

namespace velksdk {

void WebSocketEvents::SetOnOpen(WebSocketClient::OpenCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  on_open_ = std::move(callback);
}

void WebSocketEvents::SetOnClose(WebSocketClient::CloseCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  on_close_ = std::move(callback);
}

void WebSocketEvents::SetOnError(WebSocketClient::ErrorCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  on_error_ = std::move(callback);
}

void WebSocketEvents::SetOnMessage(WebSocketClient::MessageCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  on_message_ = std::move(callback);
}

// Waits for a callback running on another thread, so none of the callbacks dropped here is still
// running once this returns.
void WebSocketEvents::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  on_open_ = nullptr;
  on_close_ = nullptr;
  on_error_ = nullptr;
  on_message_ = nullptr;
}

void WebSocketEvents::NotifyOpen() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (on_open_) CallWebSocketCallback(on_open_);
}

void WebSocketEvents::NotifyClose(int code, const std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (on_close_) CallWebSocketCallback(on_close_, code, reason);
}

void WebSocketEvents::NotifyError(const std::string& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (on_error_) CallWebSocketCallback(on_error_, message);
}

void WebSocketEvents::NotifyMessage(const std::string& action, const Json::Value& data) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (on_message_) CallWebSocketCallback(on_message_, action, data);
}

}  // namespace velksdk
