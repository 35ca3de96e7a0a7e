/*
 * Forwards each public call to Impl, which holds the connection and its state. Event callbacks go
 * to Impl's Events object, the rest to Impl itself. Impl lives in a shared pointer because its
 * asynchronous handlers hold references of their own, so it can outlive this object for a while;
 * the destructor therefore calls Shutdown instead of relying on the release of the pointer.
 */
#include "core/network/websocket_client.h"

#include "core/network/websocket_client_impl.h"

namespace velksdk {

std::shared_ptr<WebSocketClient> WebSocketClient::Create() {
  // The constructor is private, so std::make_shared cannot reach it.
  return std::shared_ptr<WebSocketClient>(new WebSocketClient());
}

std::shared_ptr<WebSocketClient> CreateWebSocketClient() { return WebSocketClient::Create(); }

WebSocketClient::WebSocketClient() : impl_(std::make_shared<Impl>()) {}

// Clears the event callbacks and drops waiting replies before the I/O thread is joined, or
// detached when this runs on that thread.
WebSocketClient::~WebSocketClient() { impl_->Shutdown(); }

void WebSocketClient::SetConfig(const WebSocketConfig& config) { impl_->SetConfig(config); }
WebSocketConfig WebSocketClient::GetConfig() const { return impl_->GetConfig(); }
void WebSocketClient::Connect() { impl_->Connect(); }
void WebSocketClient::Connect(const std::string& address) { impl_->Connect(address); }
void WebSocketClient::Close() { impl_->Close(); }
int WebSocketClient::GetStatus() const { return impl_->GetStatus(); }
bool WebSocketClient::IsConnected() const { return impl_->IsConnected(); }
bool WebSocketClient::IsAuthenticated() const { return impl_->IsAuthenticated(); }
void WebSocketClient::Authenticate(const std::string& token) { impl_->Authenticate(token); }
void WebSocketClient::ConnectAndAuthenticate(const std::string& token) {
  impl_->ConnectAndAuthenticate(token);
}
// An empty id means the request was refused and the callback will not run.
std::string WebSocketClient::SendRequest(const std::string& action, const Json::Value& data,
                                         ReplyCallback callback) {
  return impl_->SendRequest(action, data, std::move(callback));
}
void WebSocketClient::SendRawMessage(const std::string& text) { impl_->SendRawMessage(text); }
void WebSocketClient::SetOnOpen(OpenCallback callback) { impl_->Events().SetOnOpen(std::move(callback)); }
void WebSocketClient::SetOnClose(CloseCallback callback) { impl_->Events().SetOnClose(std::move(callback)); }
void WebSocketClient::SetOnError(ErrorCallback callback) { impl_->Events().SetOnError(std::move(callback)); }
void WebSocketClient::SetOnMessage(MessageCallback callback) {
  impl_->Events().SetOnMessage(std::move(callback));
}
size_t WebSocketClient::GetPendingRequestCount() const { return impl_->PendingRequestCount(); }
size_t WebSocketClient::GetQueuedFrameCount() const { return impl_->QueuedFrameCount(); }

}  // namespace velksdk
