/*
 * Builds the batch token request and checks its reply. The pad list is first cut into chunks, each
 * chunk becomes one JSON body, and the reply to a body is judged against the same chunk of pads
 * that went into it. The functions share no state, and results reach the caller only once a whole
 * reply has passed.
 */
#include "batch/vorn/VornBatchTokens.h"

#include "core/engine/utils.h"

#include <set>

namespace corvane::vorn_batch {

std::vector<std::string> requestHeaders(const std::string& token) {
  return {"Content-Type: application/json; charset=utf-8", "token:" + token};
}

std::string requestBody(const BatchPhoneConfig& config, const std::vector<std::string>& pads) {
  Json::Value body(Json::objectValue);
  Json::Value list(Json::arrayValue);
  for (const auto& pad : pads) {
    Json::Value item(Json::objectValue);
    item["padCode"] = pad;
    item["videoStream"]["resolution"] = config.resolution;
    item["videoStream"]["frameRate"] = config.fps;
    item["videoStream"]["bitrate"] = config.bitrate;
    list.append(item);
  }
  body["pads"] = list;
  body["uuid"] = config.uuid;
  body["userId"] = config.userId;
  body["expire"] = config.expireTime;
  body["sdkTerminal"] = "pc-rtc";
  body["streamVersion"] = "1.0.19";
  return utils::toJsonString(body);
}

// Steps through the list by kPadsPerRequest and clips the last slice to the end: 300 pads give
// 128, 128 and 44. An empty list gives no chunks at all, so no request.
std::vector<std::vector<std::string>> chunks(const std::vector<std::string>& pads) {
  std::vector<std::vector<std::string>> out;
  for (size_t i = 0; i < pads.size(); i += kPadsPerRequest)
    out.emplace_back(pads.begin() + i, pads.begin() + std::min(pads.size(), i + kPadsPerRequest));
  return out;
}

namespace {

// A key missing from a const JSON object reads as null, so a field that is absent passes just like
// an explicit null; only a present value of another type fails.
bool nullOr(const Json::Value& value, bool (Json::Value::*is)() const) { return value.isNull() || (value.*is)(); }

std::string text(const Json::Value& value) { return value.isString() ? value.asString() : std::string(); }

}  // namespace

bool validateReply(const Json::Value& reply, const std::vector<std::string>& pads, std::vector<Item>& items,
                   int& envelopeCode) {
  envelopeCode = 0;
  // A bare array is used as it stands; an object is taken as an envelope and must carry an integer
  // code.
  Json::Value list = reply;
  if (reply.isObject()) {
    if (!reply["code"].isInt()) return false;
    if (reply["code"].asInt() != 200) {
      envelopeCode = reply["code"].asInt();
      return false;
    }
    list = reply["data"];
  }
  // A missing data field is null here and fails the array test.
  if (!list.isArray() || list.size() != pads.size()) return false;
  std::set<std::string> open(pads.begin(), pads.end());
  // The set drops duplicates, so a smaller size means the requested pads repeat and cannot be
  // matched one to one.
  if (open.size() != pads.size()) return false;
  std::vector<Item> parsed;
  for (const auto& entry : list) {
    if (!entry.isObject() || !entry["padCode"].isString() || !entry["ok"].isBool()) return false;
    Item item;
    item.padCode = entry["padCode"].asString();
    // Each pad is struck off once, so an unknown pad or a second item for the same pad erases
    // nothing and rejects the reply.
    if (!open.erase(item.padCode)) return false;
    item.ok = entry["ok"].asBool();
    if (!item.ok) {
      if (!nullOr(entry["errorCode"], &Json::Value::isInt) || !nullOr(entry["errorMsg"], &Json::Value::isString))
        return false;
      item.errorCode = entry["errorCode"].isInt() ? entry["errorCode"].asInt() : 0;
      item.errorMsg = text(entry["errorMsg"]);
    } else {
      const Json::Value& data = entry["data"];
      if (!data.isObject() || !data["streamType"].isInt()) return false;
      const Json::Value& own = entry["streamType"];
      // A streamType on the item itself is optional, but when present it must agree with the one
      // inside data.
      if (!own.isNull() && (!own.isInt() || own.asInt() != data["streamType"].asInt())) return false;
      for (const char* key : {"appId", "roomCode", "roomToken", "accessInfo"})
        if (!nullOr(data[key], &Json::Value::isString)) return false;
      item.streamType = data["streamType"].asInt();
      item.appId = text(data["appId"]);
      item.roomCode = text(data["roomCode"]);
      item.roomToken = text(data["roomToken"]);
      item.accessInfo = text(data["accessInfo"]);
    }
    parsed.push_back(std::move(item));
  }
  if (!open.empty()) return false;
  // Handed over only here, so items is untouched on every false return. The order is that of the
  // reply, not of pads.
  items = std::move(parsed);
  return true;
}

}  // namespace corvane::vorn_batch
