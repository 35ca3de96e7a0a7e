#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::test {

// A signalling room the test scripts: a WebSocket server on 127.0.0.1 (Boost.Beast,
// one I/O thread) that records every text frame of its one client and sends the
// frames the test gives it, in order.
class TestRoomServer {
 public:
  TestRoomServer();
  ~TestRoomServer();

  unsigned short port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // To the connected client; false when none is connected.
  bool send(const std::string& text);
  // A closing handshake with 1000 from the server's side.
  void close();

  std::vector<std::string> frames() const;
  std::string target() const;
  // Waits until some received frame holds needle; returns that frame ("" on time-out).
  std::string waitFrame(const std::string& needle, size_t after = 0,
                        std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
  bool waitConnected(std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

  // Polls pred until it holds (false after the limit).
  template <class Pred>
  static bool waitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  struct Session;
  void accept();
  void read(std::shared_ptr<Session> session);

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::shared_ptr<Session> session_;  // on the I/O thread
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> frames_;
  std::string target_;
  bool connected_ = false;
  std::thread thread_;
};

}  // namespace corvane::test
