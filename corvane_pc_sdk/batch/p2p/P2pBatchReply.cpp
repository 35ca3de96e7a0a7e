/*
 * Turns the HTTP result of the batch token request into one Outcome, either an error code with its
 * message or the rooms of the batch. The checks go from the transfer to the JSON shape, the
 * server's code and then the rooms, and one malformed room rejects them all.
 */
#include "batch/p2p/P2pBatchReply.h"

#include "core/engine/AESUtil.h"
#include "core/engine/JsonRead.h"
#include "core/http/HttpClient.h"
#include "client/SignallingAddress.h"

namespace corvane::p2p_batch {

namespace {

bool parseObject(const std::string& text, Json::Value& out) {
  return parseJson(text, out) && out.isObject();
}

// jsoncpp converts numbers, booleans and null to text, so 123 reads as "123" and a missing key as
// an empty text; arrays and objects are refused.
bool readText(const Json::Value& item, const char* key, std::string& out) {
  const Json::Value& value = item[key];
  if (!value.isConvertibleTo(Json::stringValue)) return false;
  out = value.asString();
  return true;
}

// An empty text stands for no value; a text that gives nothing did not decrypt.
bool decrypt(const std::string& text, const std::string& padCode, std::string& out) {
  out = AESUtil::Decrypt(text, padCode);
  return text.empty() || !out.empty();
}

// False means a malformed item and makes readReply reject the whole reply. Texts that do not
// decrypt still return true with decrypted unset, so just this pad fails later.
bool readRoom(const Json::Value& item, RoomCredentials& room) {
  if (!item.isObject()) return false;
  const Json::Value& type = item["streamType"];
  if (!type.isConvertibleTo(Json::intValue) || type.asInt() != 2) return false;
  std::string signalServer, stuns, turns, codec;
  if (!readText(item, "padCode", room.padCode) || !readText(item, "roomToken", room.roomToken) ||
      !readText(item, "roomCode", room.roomCode) || !readText(item, "appId", room.appId) ||
      !readText(item, "signalServer", signalServer) || !readText(item, "stuns", stuns) ||
      !readText(item, "turns", turns) || !readText(item, "videoCodec", codec) ||
      !item["reportSdkLog"].isConvertibleTo(Json::booleanValue))
    return false;
  std::string address;
  // The signal server must be present, while stuns and turns may be empty.
  room.decrypted = !signalServer.empty() && decrypt(signalServer, room.padCode, address) &&
                   decrypt(stuns, room.padCode, room.stuns) && decrypt(turns, room.padCode, room.turns);
  if (room.decrypted) room.signalServer = signallingBaseUrl(address);
  return true;
}

}  // namespace

Outcome readReply(bool ok, unsigned transferCode, const std::string& body, size_t requested) {
  Outcome outcome;
  if (!ok) {
    outcome.code = static_cast<int>(transferCode);
    outcome.message = HttpClient::getErrorStr(static_cast<int>(transferCode));
    return outcome;
  }
  Json::Value reply;
  if (!parseObject(body, reply) || !reply["code"].isInt()) {
    outcome.code = -1;
    outcome.message = kInvalidResponse;
    return outcome;
  }
  if (reply["code"].asInt() != 200) {
    outcome.code = reply["code"].asInt();
    outcome.message = reply["msg"].isString() ? reply["msg"].asString() : std::string();
    return outcome;
  }
  const Json::Value& data = reply["data"];
  // With three pads asked for, two items make the reply invalid; missing data is no array and
  // fails too.
  bool valid = data.isArray() && data.size() == requested;
  for (Json::ArrayIndex i = 0; valid && i < data.size(); ++i) {
    RoomCredentials room;
    valid = readRoom(data[i], room);
    outcome.rooms.push_back(std::move(room));
  }
  if (!valid) {
    // Drops the rooms read before the bad one as well.
    outcome.rooms.clear();
    outcome.code = -1;
    outcome.message = kInvalidCredentials;
  }
  return outcome;
}

}  // namespace corvane::p2p_batch
