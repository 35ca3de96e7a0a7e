#pragma once

#include <string>

namespace corvane {

// The data of a token reply that the back-ends need. Missing members read as
// empty or 0. The peer-to-peer members arrive encrypted.
struct TokenReply {
  int streamType = 0;
  std::string roomToken;
  std::string roomCode;
  std::string appId;
  std::string accessInfo;
  std::string signalServer;
  std::string stuns;
  std::string turns;
};

}  // namespace corvane
