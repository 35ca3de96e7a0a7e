/*
 * Picks, by stream type, which members of a token reply fill the seven positional texts a session
 * starts with.
 */
#include "client/SessionStartTexts.h"

namespace corvane {

SessionStartTexts sessionStartTexts(int streamType, const TokenReply& reply, const std::string& userId) {
  switch (streamType) {
    case 1: return {reply.appId, reply.roomCode, reply.roomToken, userId, "", "", ""};
    case 2:
      return {reply.appId, reply.roomCode, reply.roomToken, userId, reply.signalServer, reply.stuns, reply.turns};
    // The room token stands first here, where the other types carry appId.
    case 3: return {reply.roomToken, reply.accessInfo, "", userId, "", "", ""};
    case 4: return {reply.appId, reply.roomCode, reply.roomToken, userId, reply.accessInfo, "", ""};
    // An unknown type gives seven empty texts.
    default: return {};
  }
}

}  // namespace corvane
