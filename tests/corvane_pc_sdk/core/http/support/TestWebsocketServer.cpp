/*
 * Accepts WebSocket clients, plain or over TLS, and records what they ask for and send. serve()
 * builds the stream that fits the mode and hands it to session(), which reads the upgrade request,
 * acts on its target and then echoes messages until an error or the acceptor's stop. The sessions
 * share the recorded lists under one mutex and the counters as atomics.
 */
#include "TestWebsocketServer.h"

#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace corvane::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

TestWebsocketServer::TestWebsocketServer(const std::string& certFile, const std::string& keyFile)
    : tls_(!certFile.empty()),
      tlsContext_(asio::ssl::context::tls_server),
      acceptor_([this](tcp::socket socket) { serve(std::move(socket)); }) {
  if (tls_) {
    tlsContext_.use_certificate_chain_file(certFile);
    tlsContext_.use_private_key_file(keyFile, asio::ssl::context::pem);
  }
}

TestWebsocketServer::~TestWebsocketServer() { acceptor_.shutdown(); }

unsigned short TestWebsocketServer::port() const { return acceptor_.port(); }

std::string TestWebsocketServer::url(const std::string& path) const {
  return std::string(tls_ ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(port()) + path;
}

std::vector<std::string> TestWebsocketServer::targets() const {
  // Copies under the lock, since sessions may append from their own threads while a test looks.
  std::lock_guard<std::mutex> lock(mutex_);
  return targets_;
}

std::vector<int> TestWebsocketServer::closeCodes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closeCodes_;
}

std::vector<std::string> TestWebsocketServer::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void TestWebsocketServer::serve(tcp::socket socket) {
  ++connections_;
  if (tls_) {
    websocket::stream<asio::ssl::stream<tcp::socket>> ws(std::move(socket), tlsContext_);
    boost::system::error_code ec;
    // The upgrade request travels inside TLS, so this handshake has to finish before session()
    // reads.
    ws.next_layer().handshake(asio::ssl::stream_base::server, ec);
    if (!ec) session(ws);
  } else {
    websocket::stream<tcp::socket> ws(std::move(socket));
    session(ws);
  }
}

template <class Stream>
void TestWebsocketServer::session(Stream& ws) {
  boost::system::error_code ec;
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  // Reading the request here, and not inside accept(), makes the target known while the handshake
  // can still be withheld.
  http::read(ws.next_layer(), buffer, request, ec);
  if (ec) return;
  const std::string target(request.target());
  {
    // Recorded before accept(), so a /hang request shows in targets() though it never counts as a
    // handshake.
    std::lock_guard<std::mutex> lock(mutex_);
    targets_.push_back(target);
  }
  if (target == "/hang") return acceptor_.waitUntilStopped();
  ws.accept(request, ec);
  if (ec) return;
  ++handshakes_;
  if (target == "/close") {
    ws.close(websocket::close_code::normal, ec);
  } else if (target == "/silent") {
    acceptor_.waitUntilStopped();
    return;
  }
  while (!acceptor_.stopping()) {
    // A new buffer each time, because read() appends and a shared one would echo earlier messages
    // again.
    beast::flat_buffer frame;
    ws.read(frame, ec);
    if (ec) {
      // Only a close frame from the client gives a code; a dropped connection ends the session
      // without one.
      if (ec == websocket::error::closed) {
        std::lock_guard<std::mutex> lock(mutex_);
        closeCodes_.push_back(ws.reason().code);
      }
      return;
    }
    const std::string text = beast::buffers_to_string(frame.data());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      received_.push_back(text);
    }
    ws.binary(ws.got_binary());
    ws.write(asio::buffer(text), ec);
    if (ec) return;
  }
}

}  // namespace corvane::test
