/*
 * Builds the headers and JSON body of the batch token request and turns the answer into a
 * TokenReply. An answer is judged in stages: the transfer, the service's code and overall shape,
 * each group, and last whether the groups cover the pads requested. Grouping is all or nothing, so
 * one bad group leaves the reply with none. Whether a group's credentials suffice for its stream
 * type is not checked here but in planRoutes.
 */
#include "batch/router/MixedBatchRequest.h"

#include "batch/BatchRequestPads.h"
#include "core/engine/JsonRead.h"
#include "core/engine/utils.h"
#include "core/http/HttpClient.h"

#include <json/value.h>

#include <set>

namespace corvane::mixed_batch {

namespace {

// Paired by index with the texts array in readGroup; the two must keep the same order and length.
constexpr const char* kTokenTexts[] = {"roomToken", "roomCode", "appId", "accessInfo", "requestId"};

// Absent and null are an empty text; anything but a string fails the reply.
bool readText(const Json::Value& token, const char* key, std::string& out) {
  const Json::Value& value = token[key];
  if (value.isNull()) return true;
  if (!value.isString()) return false;
  out = value.asString();
  return true;
}

// On failure the group may be partly filled, so the caller must discard it. An empty padCodes
// array and an unknown stream type both pass.
bool readGroup(const Json::Value& item, BatchRtcTokenGroup& group) {
  if (!item.isObject() || !item["padCodes"].isArray() || !item["token"].isObject()) return false;
  const Json::Value& token = item["token"];
  if (!token["streamType"].isInt()) return false;
  group.streamType = token["streamType"].asInt();
  std::string* texts[] = {&group.roomToken, &group.roomCode, &group.appId, &group.accessInfo, &group.requestId};
  for (size_t i = 0; i < std::size(kTokenTexts); ++i)
    if (!readText(token, kTokenTexts[i], *texts[i])) return false;
  for (const auto& pad : item["padCodes"]) {
    if (!pad.isString()) return false;
    group.padCodes.push_back(pad.asString());
  }
  return true;
}

// Every pad of the groups was asked for and comes once; together they are all pads asked for.
bool groupsCover(const std::vector<BatchRtcTokenGroup>& groups, const std::vector<std::string>& requested) {
  // As a set, a pad requested twice needs to be answered only once.
  const std::set<std::string> asked(requested.begin(), requested.end());
  std::set<std::string> seen;
  for (const auto& group : groups)
    for (const auto& pad : group.padCodes)
      if (!asked.count(pad) || !seen.insert(pad).second) return false;
  // Strange and repeated pads have already failed in the loop, so only an unanswered pad can make
  // a difference here: asked a, b but seen a.
  return seen == asked;
}

}  // namespace

std::vector<std::string> requestHeaders(const std::string& token) {
  return {"Content-Type: application/json; charset=utf-8", "token:" + token, "Authorization:" + token};
}

std::string requestBody(const BatchPhoneConfig& request) {
  Json::Value body(Json::objectValue);
  body["userId"] = request.userId;
  body["terminal"] = "pc";
  body["streamVersion"] = "1.0.19";
  body["uuid"] = request.uuid;
  body["expire"] = request.expireTime;
  body["pushPublicStream"] = request.pushPublicStream;
  body["pads"] = batchRequestPads(request);
  return utils::toJsonString(body);
}

TokenReply readTokenReply(bool ok, unsigned transferCode, const std::string& body,
                          const std::vector<std::string>& requested) {
  TokenReply reply;
  Json::Value root;
  // Parsed before the transfer is checked, so jsonValid is set for failed transfers too.
  reply.jsonValid = parseJson(body, root);
  if (!ok) {
    // A failed transfer is never reported as a success, whatever its code.
    reply.code = transferCode == 0 ? -1 : static_cast<int>(transferCode);
    reply.message = HttpClient::getErrorStr(static_cast<int>(transferCode));
    return reply;
  }
  const bool object = reply.jsonValid && root.isObject();
  if (!object || !root["code"].isInt() || root["code"].asInt() != 200 || !root["data"].isArray()) {
    // The service's own code is kept where there is one: 403 stays 403, and 200 without a data
    // array stays 200, still a failure because only 0 means success.
    reply.code = object && root["code"].isInt() ? root["code"].asInt() : -1;
    // A service code of 0 would read as success in TokenReply, so it becomes -1.
    if (reply.code == 0) reply.code = -1;
    reply.message = object && root["msg"].isString() ? root["msg"].asString() : kInvalidResponse;
    return reply;
  }
  // Accepts a number as well as text, and is set before the groups are read so that a grouping
  // failure carries it too.
  if (root["traceId"].isConvertibleTo(Json::stringValue)) reply.traceId = root["traceId"].asString();
  for (const auto& item : root["data"]) {
    BatchRtcTokenGroup group;
    if (!readGroup(item, group)) {
      // Drops the good groups read before the bad one, so no part of a faulty reply gets started.
      reply.groups.clear();
      reply.code = -1;
      reply.message = kInvalidGrouping;
      return reply;
    }
    reply.groups.push_back(std::move(group));
  }
  if (!groupsCover(reply.groups, requested)) {
    reply.groups.clear();
    reply.code = -1;
    reply.message = kInvalidGrouping;
  }
  return reply;
}

}  // namespace corvane::mixed_batch
