#pragma once

#include "LoopbackAcceptor.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::test {

// A WebSocket server on 127.0.0.1 (Boost.Beast), plain or TLS, one thread per
// connection. Paths:
//   /echo[...]   sends every frame back as it came (text or binary)
//   /close       closes with 1000 right after the handshake
//   /silent      answers the handshake and never sends
//   /hang        accepts the connection and never answers the handshake
class TestWebsocketServer {
 public:
  // Plain when certFile is empty.
  explicit TestWebsocketServer(const std::string& certFile = {}, const std::string& keyFile = {});
  ~TestWebsocketServer();

  unsigned short port() const;
  std::string url(const std::string& path) const;

  int connectionCount() const { return connections_.load(); }
  int handshakeCount() const { return handshakes_.load(); }
  // The request targets and the close codes the clients sent, in order.
  std::vector<std::string> targets() const;
  std::vector<int> closeCodes() const;
  std::vector<std::string> received() const;

  // Waits (up to the limit) until pred() holds; pred runs under no lock of the server.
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
  void serve(boost::asio::ip::tcp::socket socket);
  template <class Stream>
  void session(Stream& ws);

  const bool tls_;
  boost::asio::ssl::context tlsContext_;
  std::atomic<int> connections_{0};
  std::atomic<int> handshakes_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> targets_;
  std::vector<int> closeCodes_;
  std::vector<std::string> received_;
  LoopbackAcceptor acceptor_;  // last: its threads use the members above
};

}  // namespace corvane::test
