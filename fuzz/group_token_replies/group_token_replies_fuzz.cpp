// The group token reply of an event sync, the signalling address it names (plain
// or encrypted under a member pad), and a pad agent's notice in the group room.
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "group_control/GroupMessages.h"
#include "group_control/GroupToken.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> pads{"EMU0001", "EMU0002"};
  corvane::group_token::Reply reply;
  if (corvane::group_token::parseReply(text, reply)) {
    std::string url;
    corvane::group_token::signallingUrl(reply.signalServer, reply.roomToken, pads, url);
  }
  std::string url;
  corvane::group_token::signallingUrl(text, "room-token", pads, url);
  corvane::group_messages::Notice notice;
  if (corvane::group_messages::parseNotice(text, notice)) {
    Json::Value inner;
    corvane::group_messages::parseObject(notice.data, inner);
  }
  return 0;
}
