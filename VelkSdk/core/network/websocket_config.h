#pragma once

#include <cstdint>
#include <string>

namespace velksdk {

// Settings of the accelerator WebSocket, copied into the client by value.
struct WebSocketConfig {
  std::string uri;  // "wss://" host [":" port] [path] ["?" query]
  std::string token;
  std::string subprotocol = "accelerator-v1";
  int32_t connectTimeoutMs = 10000;
  int32_t handshakeTimeoutMs = 5000;
  int32_t heartbeatIntervalMs = 5000;
  bool autoReconnect = false;
  int32_t reconnectDelayMs = 3000;
  int32_t maxReconnectAttempts = 5;  // 0 or less: unlimited
  bool verbose = false;
  // Extra CA certificates beside the system's store ("" adds none).
  std::string caFile;
};

enum WebSocketStatus : int32_t {
  Disconnected = 0,
  Connecting = 1,
  Connected = 2,
  Authenticating = 3,  // never entered; treated like Connected
  Authenticated = 4,
  Reconnecting = 5,
  Failed = 6,
};

// An accelerator address split into what the connection needs.
struct ParsedUrl {
  std::string scheme;
  std::string host;
  std::string port;
  std::string target;  // path followed by query, always starting with "/"
  bool secure = false;

  // Every field stays empty when the address is not ws:// or wss://.
  static ParsedUrl Parse(const std::string& address);
};

}  // namespace velksdk
