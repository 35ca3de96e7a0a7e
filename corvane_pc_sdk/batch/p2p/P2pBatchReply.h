#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace corvane::p2p_batch {

constexpr const char* kRequestRefused = "failed to start P2P batch token request";
constexpr const char* kInvalidResponse = "invalid batch start response";
constexpr const char* kInvalidCredentials = "invalid P2P batch credentials";

// One pad's room, its three secret texts already decrypted with the device code.
struct RoomCredentials {
  std::string padCode;
  std::string roomToken;
  std::string roomCode;
  std::string appId;
  std::string signalServer;  // with its scheme (signallingBaseUrl)
  std::string stuns;
  std::string turns;  // holds TURN passwords: never logged
  bool decrypted = false;  // false: some text did not decrypt
};

// The whole reply, read and checked before any of it is applied.
struct Outcome {
  int code = 0;
  std::string message;
  std::vector<RoomCredentials> rooms;  // only with code 0
};

// ok/transferCode as the HTTP client reports them; requested: pads asked for.
Outcome readReply(bool ok, unsigned transferCode, const std::string& body, size_t requested);

}  // namespace corvane::p2p_batch
