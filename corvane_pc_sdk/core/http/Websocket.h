#pragma once

#include "core/http/WebsocketMessageObserver.h"
#include "core/http/WebsocketTransport.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace corvane {

// The SDK's WebSocket client: one URL, text and binary frames, events handed
// to the owner's thread through its poster. No reconnection, no pings.
class Websocket {
 public:
  using Task = std::function<void()>;
  using Poster = std::function<void(Task)>;

  // Shared with every task the socket's thread creates: the destructor nulls the
  // observer, so a task that runs after the wrapper is gone does nothing.
  struct CallbackState {
    std::recursive_mutex mutex;  // held while a task checks and calls the observer
    WebsocketMessageObserver* observer = nullptr;
    std::atomic<bool> connected{false};
  };

  Websocket(WebsocketMessageObserver* observer, Poster poster);
  ~Websocket();

  Websocket(const Websocket&) = delete;
  Websocket& operator=(const Websocket&) = delete;

  void setUrl(const std::string& url);
  void start();
  void send(const std::string& text);
  void send(const char* data, int length);
  void close();
  // Ends the socket's thread; after it returns no new task is made.
  void stop();
  bool isConnected() const;

 private:
  void onTransportEvent(WebsocketTransport::Event event);

  std::string url_;
  std::shared_ptr<CallbackState> state_;
  Poster poster_;
  std::unique_ptr<WebsocketTransport> socket_;
};

}  // namespace corvane
