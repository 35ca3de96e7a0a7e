/*
 * Prepares one TLS WebSocket client connection and puts its state into words. MakeTlsContext
 * supplies the context that the constructor keeps beside the stream. SetServerName has to run
 * before the TLS handshake and PrepareUpgrade before the WebSocket handshake, since both only
 * store settings that those handshakes read. Cut ends the connection without a close frame, and
 * the two Describe functions turn the link's state into text.
 */
#include "core/network/websocket_link.h"

#include <openssl/ssl.h>

#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "logger/log_utils.h"

namespace velksdk {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {

constexpr const char* kTag = "WebSocketClient";
constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) VelkSdk-WebSocket/1.0";
// 16 MiB, or 16777216 bytes; a longer incoming message fails the read instead of growing the
// buffer further.
constexpr size_t kReadLimit = 16 * 1024 * 1024;
constexpr size_t kPartialDataShown = 500;

}  // namespace

std::shared_ptr<asio::ssl::context> WebSocketLink::MakeTlsContext(const WebSocketConfig& config) {
  auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  // With the same minimum and maximum, a server that cannot speak this version fails the handshake
  // instead of negotiating another one.
  SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(context->native_handle(), TLS1_2_VERSION);
  boost::system::error_code ec;
  // A store that does not load is logged and the context still returned; with verify_peer, the
  // handshake then fails unless the CA file supplies the root.
  context->set_default_verify_paths(ec);
  if (ec) LogUtils::w(kTag, "System trust store not loaded: " + ec.message());
  if (!config.caFile.empty()) {
    context->load_verify_file(config.caFile, ec);
    if (ec) LogUtils::w(kTag, "CA file not loaded: " + ec.message());
  }
  context->set_verify_mode(asio::ssl::verify_peer);
  return context;
}

// tls is declared before ws, so it is already set when *tls is read here and is released after the
// stream.
WebSocketLink::WebSocketLink(asio::io_context& io, std::shared_ptr<asio::ssl::context> context)
    : tls(std::move(context)), ws(io, *tls) {}

bool WebSocketLink::SetServerName(const std::string& host, std::string* error) {
  auto& ssl = ws.next_layer();
  // The name travels in the ClientHello, where a server with several certificates uses it to
  // choose one.
  if (!SSL_set_tlsext_host_name(ssl.native_handle(), host.c_str())) {
    *error = beast::error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category())
                 .message();
    return false;
  }
  // verify_peer alone checks the certificate chain; this callback also requires the certificate to
  // match the host.
  ssl.set_verify_callback(asio::ssl::host_name_verification(host));
  return true;
}

void WebSocketLink::PrepareUpgrade(const ParsedUrl& url, const WebSocketConfig& config) {
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = std::chrono::seconds(30);
  // After 30 s of silence the ping goes out, and 30 more without incoming data end the connection
  // with a timeout error.
  timeouts.idle_timeout = std::chrono::seconds(60);
  timeouts.keep_alive_pings = true;  // a ping after half the idle time without traffic
  ws.set_option(timeouts);

  // Host carries the port even when it is 443, while Origin leaves it out.
  const std::string host = url.host + ":" + url.port;
  const std::string origin = "https://" + url.host;
  const std::string protocol = config.subprotocol.empty() ? "accelerator-v1" : config.subprotocol;
  const bool verbose = config.verbose;
  // Beast stores this function and calls it when the handshake builds its request, after
  // PrepareUpgrade has returned, hence the captures by value. set() replaces a field of the same
  // name, so no header appears twice.
  ws.set_option(websocket::stream_base::decorator([=](websocket::request_type& request) {
    request.set(beast::http::field::host, host);
    request.set(beast::http::field::sec_websocket_protocol, protocol);
    request.set(beast::http::field::origin, origin);
    request.set(beast::http::field::user_agent, kUserAgent);
    request.set(beast::http::field::upgrade, "websocket");
    request.set(beast::http::field::connection, "Upgrade");
    request.set(beast::http::field::sec_websocket_version, "13");
    if (!verbose) return;
    LogUtils::d(kTag, "WebSocket upgrade request headers:");
    for (const auto& field : request) {
      LogUtils::d(kTag, "  " + std::string(field.name_string()) + ": " +
                            std::string(field.value()));
    }
  }));

  websocket::permessage_deflate deflate;
  deflate.client_enable = true;
  deflate.server_enable = true;
  deflate.server_max_window_bits = 15;
  deflate.client_max_window_bits = 15;
  // Both sides may keep their compression window between messages, which helps with repetitive
  // traffic but holds memory as long as the link is open.
  deflate.server_no_context_takeover = false;
  deflate.client_no_context_takeover = false;
  deflate.compLevel = 6;
  deflate.memLevel = 4;
  ws.set_option(deflate);
  ws.read_message_max(kReadLimit);
  ws.write_buffer_bytes(8192);
}

void WebSocketLink::Cut() {
  beast::error_code ignored;
  // The error is dropped, so cutting a link that is already closed or was never connected does
  // nothing.
  beast::get_lowest_layer(ws).socket().close(ignored);
}

std::vector<std::string> DescribeUpgradeFailure(const boost::system::error_code& ec,
                                                WebSocketLink& link) {
  std::vector<std::string> lines;
  if (ec == beast::error::timeout) {
    lines.push_back("  -> Timeout occurred during WebSocket handshake");
  } else if (ec == beast::http::error::partial_message) {
    lines.push_back("  -> Partial message: Server may have closed connection or response was incomplete");
    lines.push_back("  -> This often means the server sent an incomplete HTTP response");
    lines.push_back("  -> Or the server does not recognize the WebSocket upgrade request");
  } else if (ec == websocket::error::upgrade_declined) {
    lines.push_back("  -> Server declined WebSocket upgrade");
  }
  if (link.buffer.size() == 0) {
    lines.push_back("  -> No partial data in read buffer");
  } else {
    const std::string data = beast::buffers_to_string(link.buffer.data());
    lines.push_back("  -> Partial data received (" + std::to_string(data.size()) + " bytes):");
    // The line before gives the full size, this one at most the first 500 bytes: 1200 bytes held
    // are reported as 1200 and shown up to the 500th.
    lines.push_back(data.substr(0, kPartialDataShown));
    link.buffer.clear();
  }
  return lines;
}

std::string DescribeTls(WebSocketLink& link) {
  SSL* ssl = link.ws.next_layer().native_handle();
  const char* version = ssl ? SSL_get_version(ssl) : nullptr;
  // Null until a cipher has been negotiated, so a link without a finished handshake reads as
  // "unknown" here.
  const SSL_CIPHER* cipher = ssl ? SSL_get_current_cipher(ssl) : nullptr;
  const char* cipherName = cipher ? SSL_CIPHER_get_name(cipher) : nullptr;
  return std::string("SSL version: ") + (version ? version : "unknown") +
         ", cipher: " + (cipherName ? cipherName : "unknown");
}

}  // namespace velksdk
