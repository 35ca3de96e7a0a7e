/*
 * Splits a ws or wss address into scheme, host, port and request target with one regular
 * expression.
 */
#include <regex>

#include "core/network/websocket_config.h"

namespace velksdk {

ParsedUrl ParsedUrl::Parse(const std::string& address) {
  static const std::regex kPattern("^(wss?)://([^/:]+)(?::([0-9]+))?(/?[^?]*)(\\?.*)?$",
                                   std::regex::ECMAScript);
  ParsedUrl url;
  std::smatch match;
  // No match leaves host empty, which WebSocketClient::Impl::Connect takes as an invalid address.
  if (!std::regex_match(address, match, kPattern)) return url;
  url.scheme = match[1].str();
  url.host = match[2].str();
  url.port = match[3].matched ? match[3].str() : std::string();
  const std::string path = match[4].matched ? match[4].str() : std::string("/");
  const std::string query = match[5].matched ? match[5].str() : std::string();
  url.secure = url.scheme == "wss";
  if (url.port.empty()) url.port = url.secure ? "443" : "80";
  url.target = path + query;
  // The request target must begin with a slash: after a port, an empty path gives "/" and "?a=1"
  // gives "/?a=1".
  if (url.target.empty() || url.target.front() != '/') url.target = "/" + url.target;
  return url;
}

}  // namespace velksdk
