#pragma once

#include "client/TokenReply.h"
#include "corvane/PhoneConfig.h"

#include <string>
#include <vector>

namespace corvane {

// The room-token request of one phone and its reply (the service envelope
// {code, msg, data}).
namespace applytoken {

constexpr const char* kPath = "/rtc/open/room/applyToken";

std::vector<std::string> headers(const PhoneConfig& config);
// Compact JSON with a trailing line feed; holds no credential.
std::string body(const PhoneConfig& config);

struct Reply {
  bool parsed = false;  // false: the body is not a JSON object
  int code = 0;
  std::string msg;
  TokenReply data;
};
// Members of other JSON types than expected read as empty or 0 (a code that
// is not an integer reads as -1, so it never counts as success).
Reply parse(const std::string& body);

// The peer-to-peer members decrypted with the device code as password. The
// plain texts are untrusted: a signalling address that is not host:port and
// server lists that are not JSON arrays become empty. Never logs them.
void decryptPeerToPeer(TokenReply& reply, const std::string& padCode);

bool isHostAndPort(const std::string& text);
bool isJsonArray(const std::string& text);

}  // namespace applytoken
}  // namespace corvane
