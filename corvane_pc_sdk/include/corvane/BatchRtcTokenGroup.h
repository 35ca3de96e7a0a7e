#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

// The phones of one batch token reply that share one credential of one back-end.
struct BatchRtcTokenGroup {
  int32_t streamType = 0;  // 1 ByteRTC, 2 peer-to-peer, 3 Velk, 4 Vorn; others unsupported
  std::vector<std::string> padCodes;  // in reply order
  std::string roomToken;  // ByteRTC room token or Velk session token
  std::string roomCode;
  std::string appId;
  std::string accessInfo;
  std::string requestId;  // the service's; kept, not interpreted
};

}  // namespace corvane
