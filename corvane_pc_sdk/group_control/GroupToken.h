#pragma once

#include "corvane/BatchPhoneConfig.h"

#include <string>
#include <vector>

// The group token request of a peer-to-peer event sync and what its reply names.
namespace corvane::group_token {

constexpr const char* kPath = "/rtc/open/room/sdk/share/applyToken2";

std::vector<std::string> headers(const BatchPhoneConfig& config);
// Compact JSON, keys in order, one trailing line feed; holds no credential.
std::string body(const BatchPhoneConfig& config);

struct Reply {
  int streamType = 0;
  std::string roomToken;
  std::string roomCode;
  std::string appId;
  std::string signalServer;
};
// False when the text is not JSON, "code" is not 200 or a member used has
// another type than expected (missing members read as empty or 0).
bool parseReply(const std::string& text, Reply& out);

// The signalling address of the group: the server address, plain or
// encrypted under one of the member pads, and the room token as the path.
// The scheme as signallingBaseUrl gives it. False when the address is neither
// [ws[s]://]host:port in the clear nor under any pad, or the token is not a
// plain path segment.
bool signallingUrl(const std::string& signalServer, const std::string& roomToken,
                   const std::vector<std::string>& pads, std::string& url);

}  // namespace corvane::group_token
