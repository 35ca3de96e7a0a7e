/*
 * Builds the headers and JSON body of a room-token request and reads the reply into plain members.
 * parse copies the peer-to-peer members as they arrive; decryptPeerToPeer then replaces them with
 * their plain text and empties those of the wrong shape. The two shape checks look at form alone
 * and do not contact or resolve anything.
 */
#include "client/ApplyToken.h"

#include "core/engine/AESUtil.h"
#include "core/engine/JsonRead.h"
#include "core/engine/Log.h"
#include "core/engine/utils.h"

#include <cctype>

namespace corvane::applytoken {
namespace {

constexpr size_t kMaxHostAndPort = 261;  // a 255-byte name, a colon, five digits

// The const operator[] of JsonCpp yields a null value for a missing name and adds nothing, but the
// value it is used on must be an object or null.
std::string stringMember(const Json::Value& object, const char* name) {
  const Json::Value& member = object[name];
  return member.isString() ? member.asString() : std::string();
}

// Missing or null reads as 0, another type as otherwise: a code sent as the string "0" becomes -1.
// An integer too large for int, such as 3000000000, counts as another type too.
int intMember(const Json::Value& object, const char* name, int otherwise) {
  const Json::Value& member = object[name];
  if (member.isNull()) return 0;
  return member.isInt() ? member.asInt() : otherwise;
}

}  // namespace

std::vector<std::string> headers(const PhoneConfig& config) {
  return {"Content-Type: application/json; charset=utf-8", "token:" + config.token};
}

std::string body(const PhoneConfig& config) {
  Json::Value video(Json::objectValue);
  video["resolution"] = config.resolution;
  video["frameRate"] = config.frameRate;
  video["bitrate"] = config.bitrate;
  Json::Value request(Json::objectValue);
  request["sdkTerminal"] = "pc-rtc";
  request["streamVersion"] = "1.0.19";
  request["userId"] = config.userId;
  request["padCode"] = config.padCode;
  request["uuid"] = config.uuid;
  request["expire"] = config.expireTime;
  request["videoStream"] = video;
  return utils::toJsonString(request);
}

// Text that is not an object leaves code at its default 0, so callers must look at parsed before
// code. Without a data object, code and msg are still filled in and data keeps its defaults.
Reply parse(const std::string& text) {
  Reply reply;
  Json::Value root;
  if (!parseJson(text, root) || !root.isObject()) return reply;
  reply.parsed = true;
  reply.code = intMember(root, "code", -1);
  reply.msg = stringMember(root, "msg");
  const Json::Value& data = root["data"];
  if (!data.isObject()) return reply;
  reply.data.streamType = intMember(data, "streamType", 0);
  reply.data.roomToken = stringMember(data, "roomToken");
  reply.data.roomCode = stringMember(data, "roomCode");
  reply.data.appId = stringMember(data, "appId");
  reply.data.accessInfo = stringMember(data, "accessInfo");
  reply.data.signalServer = stringMember(data, "signalServer");
  reply.data.stuns = stringMember(data, "stuns");
  reply.data.turns = stringMember(data, "turns");
  return reply;
}

bool isHostAndPort(const std::string& text) {
  if (text.empty() || text.size() > kMaxHostAndPort) return false;
  // Splitting at the last colon leaves the inner colons of a bracketed IPv6 host in the host part.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() || text.size() - colon - 1 > 5)
    return false;
  for (size_t i = colon + 1; i < text.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  // One to five digits are certain by now, so stoi cannot throw; 99999 is the largest value it can
  // see.
  if (std::stoi(text.substr(colon + 1)) > 65535) return false;
  for (size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Slashes, spaces, @ and control characters fail here, so a path or user part cannot come
    // along with the host.
    if (!(std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == '[' || c == ']' || c == ':')) return false;
  }
  return true;
}

bool isJsonArray(const std::string& text) {
  Json::Value parsed;
  return parseJson(text, parsed) && parsed.isArray();
}

// Works in place, so it must run once per parsed reply; a second call would try to decrypt plain
// text.
void decryptPeerToPeer(TokenReply& reply, const std::string& padCode) {
  reply.signalServer = AESUtil::Decrypt(reply.signalServer, padCode);
  reply.stuns = AESUtil::Decrypt(reply.stuns, padCode);
  reply.turns = AESUtil::Decrypt(reply.turns, padCode);
  // A room behind TLS names its scheme; the session keeps it.
  std::string address = reply.signalServer;
  for (const char* scheme : {"wss://", "ws://"})
    if (address.rfind(scheme, 0) == 0) address.erase(0, std::char_traits<char>::length(scheme));
  // An empty member passes without a warning. The warnings name the pad but leave out the
  // decrypted text.
  if (!reply.signalServer.empty() && !isHostAndPort(address)) {
    warn("applyToken: decrypted signalling address of pad={} is not [ws[s]://]host:port, dropped", padCode);
    reply.signalServer.clear();
  }
  if (!reply.stuns.empty() && !isJsonArray(reply.stuns)) {
    warn("applyToken: decrypted STUN list of pad={} is not a JSON array, dropped", padCode);
    reply.stuns.clear();
  }
  if (!reply.turns.empty() && !isJsonArray(reply.turns)) {
    warn("applyToken: decrypted TURN list of pad={} is not a JSON array, dropped", padCode);
    reply.turns.clear();
  }
}

}  // namespace corvane::applytoken
