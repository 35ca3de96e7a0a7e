/*
 * Plays the server side of one accelerator connection as a chain of asynchronous steps. Accept
 * leads to the TLS handshake, Upgrade to the WebSocket handshake, WriteNext sends the script frame
 * by frame, and Read then records what the client sends. Each step starts the next from its
 * completion handler, and an error simply ends the chain. The handlers run on the one I/O thread,
 * so only received_, which tests read from outside, needs the mutex.
 */
#include "support/ScriptedAccelerator.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace velksdk::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

ScriptedAccelerator::ScriptedAccelerator(const std::string& certificateDir,
                                         std::vector<std::string> frames, size_t framesRead)
    : script_(std::move(frames)), frames_read_(framesRead) {
  beast::error_code ec;
  tls_.use_certificate_chain_file(certificateDir + "/server.pem", ec);
  if (!ec) tls_.use_private_key_file(certificateDir + "/server.key", asio::ssl::context::pem, ec);
  // Port 0 lets the system pick a free port, which is read back into port_ after listening.
  const tcp::endpoint loopback(asio::ip::make_address("127.0.0.1"), 0);
  if (!ec) acceptor_.open(loopback.protocol(), ec);
  if (!ec) acceptor_.bind(loopback, ec);
  if (!ec) acceptor_.listen(1, ec);
  if (!ec) port_ = acceptor_.local_endpoint(ec).port();
  if (ec) {
    problem_ = "scripted accelerator not started: " + ec.message();
    return;
  }
  // Must come before the thread starts: run() returns at once when no work is pending.
  Accept();
  thread_ = std::thread([this] { io_.run(); });
}

ScriptedAccelerator::~ScriptedAccelerator() {
  // Closing ends every pending operation, and with them run().
  asio::post(io_, [this] {
    beast::error_code ignored;
    acceptor_.close(ignored);
    if (ws_) beast::get_lowest_layer(*ws_).socket().close(ignored);
  });
  if (thread_.joinable()) thread_.join();
}

std::string ScriptedAccelerator::Address() const {
  return "wss://127.0.0.1:" + std::to_string(port_) + "/";
}

std::vector<std::string> ScriptedAccelerator::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void ScriptedAccelerator::Accept() {
  acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec) return;
    ws_ = std::make_unique<Stream>(std::move(socket), tls_);
    ws_->next_layer().async_handshake(asio::ssl::stream_base::server, [this](beast::error_code ec) {
      if (!ec) Upgrade();
    });
  });
}

void ScriptedAccelerator::Upgrade() {
  ws_->set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
    response.set(beast::http::field::sec_websocket_protocol, "accelerator-v1");
  }));
  ws_->async_accept([this](beast::error_code ec) {
    if (!ec) WriteNext();
  });
}

void ScriptedAccelerator::WriteNext() {
  if (next_ == script_.size()) {
    Read();
    return;
  }
  ws_->text(true);
  // asio::buffer does not copy the text, so script_ must stay unchanged until the write completes.
  ws_->async_write(asio::buffer(script_[next_]), [this](beast::error_code ec, size_t) {
    if (ec) return;
    ++next_;
    WriteNext();
  });
}

void ScriptedAccelerator::Read() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (received_.size() >= frames_read_) return;
  }
  ws_->async_read(buffer_, [this](beast::error_code ec, size_t) {
    if (ec) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      received_.push_back(beast::buffers_to_string(buffer_.data()));
    }
    // async_read appends to the buffer, so without this the next frame would be recorded with the
    // previous one in front of it.
    buffer_.consume(buffer_.size());
    Read();
  });
}

}  // namespace velksdk::test
