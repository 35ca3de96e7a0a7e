#pragma once

#include "LoopbackAcceptor.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <atomic>
#include <string>

namespace corvane::test {

// A small HTTPS/1.1 server on 127.0.0.1 (Boost.Beast), one thread per
// connection, keep-alive. Routes:
//   /status/<n>   that status with body "status <n>"
//   /headers      Location, X-RTC-Session-Id, Content-Type, Retry-After, eo-log-uuid
//   /echo         200, body "<METHOD> <request body>"
//   /big/<n>      200 with n bytes ('x'), Content-Length set
//   /chunked/<n>  200 with n bytes sent chunked (no Content-Length)
//   /stall        reads the request and never answers
//   anything else 200 "ok"
class TestHttpsServer {
 public:
  TestHttpsServer(const std::string& certFile, const std::string& keyFile);
  ~TestHttpsServer();

  unsigned short port() const { return port_; }
  std::string url(const std::string& path) const;
  int requestCount() const { return requests_.load(); }
  int connectionCount() const { return connections_.load(); }

 private:
  void serve(boost::asio::ip::tcp::socket socket);

  boost::asio::ssl::context tls_;
  std::atomic<int> requests_{0};
  std::atomic<int> connections_{0};
  LoopbackAcceptor acceptor_;  // last: its threads use the members above
  unsigned short port_ = 0;
};

}  // namespace corvane::test
