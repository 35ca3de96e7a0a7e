#pragma once

#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "core/network/websocket_config.h"

namespace velksdk {

// One connection attempt: the WebSocket over TLS over TCP and
// the read buffer. Replaced at every connect; touched only on the I/O thread.
struct WebSocketLink {
  using Stream =
      boost::beast::websocket::stream<boost::beast::ssl_stream<boost::beast::tcp_stream>>;

  // The client's TLS context: TLS 1.2 only, the system's store plus the configured CA file.
  static std::shared_ptr<boost::asio::ssl::context> MakeTlsContext(const WebSocketConfig& config);

  WebSocketLink(boost::asio::io_context& io, std::shared_ptr<boost::asio::ssl::context> context);

  // Server name and host check for `host`; false with the reason when refused.
  bool SetServerName(const std::string& host, std::string* error);
  // Timeouts, deflate, limits and the upgrade request's headers.
  void PrepareUpgrade(const ParsedUrl& url, const WebSocketConfig& config);
  // Closes the TCP socket at once; pending operations end with an error.
  void Cut();

  std::shared_ptr<boost::asio::ssl::context> tls;
  Stream ws;
  boost::beast::flat_buffer buffer;
  bool closing = false;  // our own close handshake was started
};

// The hints for a failed upgrade and what the read buffer held (emptied here).
std::vector<std::string> DescribeUpgradeFailure(const boost::system::error_code& ec,
                                                WebSocketLink& link);

// "SSL version: ..., cipher: ..." of an established link.
std::string DescribeTls(WebSocketLink& link);

}  // namespace velksdk
