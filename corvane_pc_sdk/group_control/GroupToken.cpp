/*
 * Covers both ends of the group token exchange: it builds headers and body of the request, checks
 * the reply and turns the server address and room token into the socket address. The account token
 * travels in a header and stays out of the body. Both reading functions write their output only
 * after every check has passed, so a false result leaves it as it was.
 */
#include "group_control/GroupToken.h"

#include "client/ApplyToken.h"
#include "client/SignallingAddress.h"
#include "core/engine/AESUtil.h"
#include "core/engine/utils.h"
#include "group_control/GroupMessages.h"

#include <cctype>

namespace corvane::group_token {
namespace {

constexpr int kSuccess = 200;

// Null covers a missing member too, which later reads as "" or 0.
bool isText(const Json::Value& value) { return value.isNull() || value.isString(); }
bool isInteger(const Json::Value& value) { return value.isNull() || value.isInt(); }

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Whether the address is "[ws[s]://]host:port".
bool isAddress(const std::string& address) {
  std::string hostAndPort = address;
  if (startsWith(address, "wss://")) hostAndPort.erase(0, 6);
  else if (startsWith(address, "ws://")) hostAndPort.erase(0, 5);
  return applytoken::isHostAndPort(hostAndPort);
}

// Characters such as '/', '?', '#' and '%' are refused, so the token cannot add path parts or a
// query to the address.
bool isPathSegment(const std::string& text) {
  if (text.empty()) return false;
  // Taken as unsigned char because isalnum is undefined for negative values.
  for (unsigned char c : text)
    if (!(std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')) return false;
  return true;
}

}  // namespace

std::vector<std::string> headers(const BatchPhoneConfig& config) {
  return {"Content-Type: application/json; charset=utf-8", "token:" + config.token};
}

std::string body(const BatchPhoneConfig& config) {
  Json::Value video(Json::objectValue);
  video["bitrate"] = config.bitrate;
  video["frameRate"] = config.fps;
  video["resolution"] = config.resolution;
  Json::Value pads(Json::arrayValue);
  for (const auto& pad : config.podIdList) {
    Json::Value entry(Json::objectValue);
    entry["padCode"] = pad;
    entry["videoStream"] = video;
    pads.append(entry);
  }
  Json::Value request(Json::objectValue);
  request["expire"] = config.expireTime;
  request["pads"] = pads;
  request["pushPublicStream"] = false;
  request["streamVersion"] = "1.0.19";
  request["terminal"] = "pc";
  request["userId"] = config.userId;
  request["uuid"] = config.uuid;
  return utils::toJsonString(request);
}

bool parseReply(const std::string& text, Reply& out) {
  Json::Value root;
  if (!group_messages::parseObject(text, root)) return false;
  const Json::Value& code = root["code"];
  // The code must be a number: a reply with "200" as a string fails.
  if (!code.isInt() || code.asInt() != kSuccess) return false;
  const Json::Value& data = root["data"];
  if (!data.isObject()) return false;
  for (const char* name : {"roomToken", "roomCode", "appId", "signalServer"})
    if (!isText(data[name])) return false;
  if (!isInteger(data["streamType"])) return false;
  out.streamType = data["streamType"].isNull() ? 0 : data["streamType"].asInt();
  out.roomToken = data["roomToken"].asString();
  out.roomCode = data["roomCode"].asString();
  out.appId = data["appId"].asString();
  out.signalServer = data["signalServer"].asString();
  return true;
}

bool signallingUrl(const std::string& signalServer, const std::string& roomToken,
                   const std::vector<std::string>& pads, std::string& url) {
  if (!isPathSegment(roomToken)) return false;
  std::string address = signalServer;
  bool found = isAddress(address);
  // An address already in the clear skips the loop. Otherwise the pads are tried in order, and the
  // first whose decrypted text has the form of an address wins.
  for (size_t i = 0; !found && i < pads.size(); ++i) {
    address = AESUtil::Decrypt(signalServer, pads[i]);
    found = !address.empty() && isAddress(address);
  }
  if (!found) return false;
  url = signallingBaseUrl(address) + "/" + roomToken;
  return true;
}

}  // namespace corvane::group_token
