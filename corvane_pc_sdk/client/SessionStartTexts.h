#pragma once

#include "client/TokenReply.h"

#include <array>
#include <string>

namespace corvane {

// The seven texts of PhoneSession::start by stream type:
//   1 ByteRTC:      appId, roomCode, roomToken, userId
//   2 peer-to-peer: appId, roomCode, roomToken, userId, signalling server, STUN list, TURN list
//   3 Velk:         roomToken, accessInfo, -, userId
//   4 Vorn:         appId, roomCode, roomToken, userId, accessInfo
// Unused positions are empty. For type 2 the reply must hold the decrypted texts.
using SessionStartTexts = std::array<std::string, 7>;

SessionStartTexts sessionStartTexts(int streamType, const TokenReply& reply, const std::string& userId);

}  // namespace corvane
