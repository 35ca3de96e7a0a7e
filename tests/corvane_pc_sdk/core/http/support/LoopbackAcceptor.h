#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::test {

// The accepting half of the loopback test servers: listens on 127.0.0.1, runs
// serve() on a thread of its own per connection, and on destruction shuts every
// open connection down and joins all threads.
class LoopbackAcceptor {
 public:
  using Serve = std::function<void(boost::asio::ip::tcp::socket)>;

  explicit LoopbackAcceptor(Serve serve);
  ~LoopbackAcceptor();

  // Call first in the owner's destructor, before the members serve() uses go.
  void shutdown();
  unsigned short port() const { return port_; }
  boost::asio::io_context& io() { return io_; }
  bool stopping() const { return stopping_.load(); }
  // Blocks a connection's thread until the server shuts down.
  void waitUntilStopped();

 private:
  void acceptLoop();

  Serve serve_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable stopped_;
  std::vector<int> sockets_;
  std::vector<std::thread> threads_;
  std::thread acceptThread_;
};

}  // namespace corvane::test
