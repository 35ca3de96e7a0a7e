#pragma once

#include "core/http/WebsocketUrl.h"

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace corvane {

// One WebSocket connection over Boost.Beast, plain or TLS. Every member runs
// on the thread that runs its io_context; the owner posts there.
class WebsocketConnection {
 public:
  enum class EventType { Message, Open, Close, Error };
  struct Event {
    EventType type = EventType::Message;
    std::string text;  // the payload of a message
    bool binary = false;
    std::string reason;  // why an error or a close happened
  };
  using EventHandler = std::function<void(Event)>;

  struct Options {
    std::string caFile;  // extra trusted certificates on top of the system store
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::milliseconds closeTimeout{2000};
  };

  virtual ~WebsocketConnection() = default;

  // Resolves, connects, does the TLS and WebSocket handshakes, then reads until the end.
  // Emits Open once, Message for each data frame, then one Close (after Open) or one
  // Error (before Open); nothing after it.
  virtual void run() = 0;
  // Queued in order; written one at a time. Ignored unless open.
  virtual void write(std::string data, bool binary) = 0;
  // Starts the closing handshake; the socket is cut when it does not finish in time.
  virtual void close(uint16_t code, const std::string& reason) = 0;
  // Cuts the connection without a handshake; an attempt that never opened reports nothing.
  virtual void abort() = 0;
  virtual bool isOpen() const = 0;

  static std::unique_ptr<WebsocketConnection> create(boost::asio::io_context& io, const WebsocketUrl& url,
                                                     const Options& options, EventHandler handler);
};

}  // namespace corvane
