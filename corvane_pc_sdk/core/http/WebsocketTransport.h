#pragma once

#include "core/http/WebsocketConnection.h"

#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace corvane {

// A WebSocket client with its own I/O thread: start connects once (it never
// reconnects and sends no pings), sends are queued in order on that thread, and
// stop closes with a code and ends the thread. Events are handed, on the I/O
// thread, to the handler given at construction; it must not block or destroy
// this object. Every call may come from any thread but the I/O thread.
class WebsocketTransport {
 public:
  using Event = WebsocketConnection::Event;
  using EventType = WebsocketConnection::EventType;

  explicit WebsocketTransport(WebsocketConnection::EventHandler handler,
                              WebsocketConnection::Options options = {});
  ~WebsocketTransport();

  WebsocketTransport(const WebsocketTransport&) = delete;
  WebsocketTransport& operator=(const WebsocketTransport&) = delete;

  // Ends an earlier connection first. A bad address ends in one Error event.
  void start(const std::string& url);
  // False when the connection is not open (the frame is not sent).
  bool send(std::string data, bool binary);
  // The closing handshake; the Close event follows.
  void close(uint16_t code, const std::string& reason);
  // Closes (bounded by the close time-out) and joins the I/O thread. Idempotent.
  void stop(uint16_t code, const std::string& reason);
  bool isOpen() const;

 private:
  void endLocked(uint16_t code, const std::string& reason, std::unique_lock<std::mutex>& lock);

  const WebsocketConnection::EventHandler handler_;
  const WebsocketConnection::Options options_;
  mutable std::mutex mutex_;  // the members below; never held while joining
  std::unique_ptr<boost::asio::io_context> io_;
  std::unique_ptr<WebsocketConnection> connection_;
  std::thread thread_;
};

}  // namespace corvane
