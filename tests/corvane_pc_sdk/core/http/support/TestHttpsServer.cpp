/*
 * Answers a client under test over HTTPS with fixed replies. The acceptor hands each accepted
 * socket to serve(), which does the TLS handshake and then reads requests and writes the reply
 * picked by the target. A connection ends on a stream error, after a reply without keep-alive, on
 * /stall, or when the acceptor is stopping. The connection threads share the TLS context and two
 * atomic counters, which tests read from outside.
 */
#include "TestHttpsServer.h"

#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace corvane::test {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

TestHttpsServer::TestHttpsServer(const std::string& certFile, const std::string& keyFile)
    : tls_(asio::ssl::context::tls_server), acceptor_([this](tcp::socket socket) { serve(std::move(socket)); }) {
  tls_.use_certificate_chain_file(certFile);
  tls_.use_private_key_file(keyFile, asio::ssl::context::pem);
  port_ = acceptor_.port();
}

// Runs before any member is destroyed, so the TLS context and counters are still there while
// serve() calls end.
TestHttpsServer::~TestHttpsServer() { acceptor_.shutdown(); }

std::string TestHttpsServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void TestHttpsServer::serve(tcp::socket socket) {
  // Counted before the handshake, so a client that rejects the certificate adds a connection but
  // no request.
  ++connections_;
  asio::ssl::stream<tcp::socket> stream(std::move(socket), tls_);
  boost::system::error_code ec;
  stream.handshake(asio::ssl::stream_base::server, ec);
  // Kept across requests, because a read may take in bytes that belong to the next request.
  boost::beast::flat_buffer buffer;
  while (!ec && !acceptor_.stopping()) {
    http::request<http::string_body> request;
    http::read(stream, buffer, request, ec);
    if (ec) break;
    ++requests_;
    const std::string target(request.target());
    http::response<http::string_body> response{http::status::ok, request.version()};
    response.keep_alive(request.keep_alive());
    if (target == "/stall") {
      acceptor_.waitUntilStopped();
      break;
    } else if (startsWith(target, "/status/")) {
      // The prefix is eight characters, so "/status/404" leaves "404".
      int status = std::stoi(target.substr(8));
      response.result(static_cast<unsigned>(status));
      response.body() = "status " + std::to_string(status);
    } else if (target == "/headers") {
      response.set(http::field::location, "  /next/place \t");
      response.set("X-RTC-Session-Id", "sess-1");
      response.set(http::field::content_type, "text/plain");
      response.set(http::field::retry_after, "2");
      response.set("eo-log-uuid", "log-7");
      response.body() = "headers";
    } else if (target == "/echo") {
      response.body() = std::string(request.method_string()) + " " + request.body();
    } else if (startsWith(target, "/big/")) {
      response.body() = std::string(std::stoul(target.substr(5)), 'x');
    } else if (startsWith(target, "/chunked/")) {
      response.body() = std::string(std::stoul(target.substr(9)), 'c');
      response.chunked(true);
    } else {
      response.body() = "ok";
    }
    // Sets Content-Length from the body, which would undo the chunked encoding that /chunked/ asks
    // for.
    if (!response.chunked()) response.prepare_payload();
    http::write(stream, response, ec);
    if (!response.keep_alive()) break;
  }
  stream.shutdown(ec);
}

}  // namespace corvane::test
