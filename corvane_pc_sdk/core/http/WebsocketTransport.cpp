/*
 * Runs one WebSocket connection on a thread of its own. start builds the io_context, the
 * connection and the thread in that order; send, close and stop then post their work to that
 * context, so it is carried out on the I/O thread. One mutex guards the three members, and
 * endLocked takes them out under it but joins with it released.
 */
#include "core/http/WebsocketTransport.h"

#include <boost/asio/post.hpp>

#include <pthread.h>

#include <utility>

namespace corvane {

namespace asio = boost::asio;

WebsocketTransport::WebsocketTransport(WebsocketConnection::EventHandler handler, WebsocketConnection::Options options)
    : handler_(std::move(handler)), options_(std::move(options)) {}

WebsocketTransport::~WebsocketTransport() { stop(1000, "Normal closure"); }

void WebsocketTransport::start(const std::string& url) {
  stop(1000, "Normal closure");
  std::unique_lock<std::mutex> lock(mutex_);
  WebsocketUrl parsed;
  if (!WebsocketUrl::parse(url, parsed)) {
    lock.unlock();
    // The mutex is not recursive, so it is released first: a handler that called isOpen from here
    // would otherwise deadlock.
    if (handler_) handler_({EventType::Error, {}, false, "bad address"});
    return;
  }
  io_ = std::make_unique<asio::io_context>(1);
  connection_ = WebsocketConnection::create(*io_, parsed, options_, handler_);
  // Posted before the thread starts, so the context has work when it begins to run and does not
  // return at once.
  asio::post(*io_, [connection = connection_.get()] { connection->run(); });
  // The thread ends by itself when the connection has ended and nothing is pending.
  thread_ = std::thread([io = io_.get()] {
    pthread_setname_np(pthread_self(), "crv-websocket");
    io->run();
  });
}

bool WebsocketTransport::send(std::string data, bool binary) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!connection_ || !connection_->isOpen()) return false;
  // The raw pointer stays valid because endLocked joins the thread before it destroys the
  // connection.
  asio::post(*io_, [connection = connection_.get(), data = std::move(data), binary]() mutable {
    connection->write(std::move(data), binary);
  });
  return true;
}

void WebsocketTransport::close(uint16_t code, const std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!connection_) return;
  asio::post(*io_, [connection = connection_.get(), code, reason] { connection->close(code, reason); });
}

void WebsocketTransport::stop(uint16_t code, const std::string& reason) {
  std::unique_lock<std::mutex> lock(mutex_);
  endLocked(code, reason, lock);
}

void WebsocketTransport::endLocked(uint16_t code, const std::string& reason, std::unique_lock<std::mutex>& lock) {
  if (!io_) return;
  asio::post(*io_, [connection = connection_.get(), code, reason] { connection->close(code, reason); });
  // Moved out while locked, so a second stop finds io_ null and returns instead of joining the
  // same thread.
  std::thread thread = std::move(thread_);
  auto connection = std::move(connection_);
  auto io = std::move(io_);
  lock.unlock();
  // The close ends every operation (the close time-out bounds it), so run() returns.
  if (thread.joinable()) thread.join();
  // The connection was created on this io_context, so it has to go first.
  connection.reset();
  io.reset();
  lock.lock();
}

bool WebsocketTransport::isOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connection_ && connection_->isOpen();
}

}  // namespace corvane
