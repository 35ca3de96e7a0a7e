/*
 * Builds the header lines and the compact JSON body that the peer-to-peer session posts to ask for
 * the room credentials of a whole batch.
 */
#include "batch/p2p/P2pBatchRequest.h"

#include "batch/BatchRequestPads.h"
#include "core/engine/utils.h"

#include <json/value.h>

namespace corvane::p2p_batch {

std::vector<std::string> requestHeaders(const std::string& token) {
  return {"Content-Type: application/json; charset=utf-8", "token:" + token};
}

std::string requestBody(const BatchPhoneConfig& config) {
  Json::Value body(Json::objectValue);
  body["userId"] = config.userId;
  body["terminal"] = "pc";
  body["uuid"] = config.uuid;
  body["expire"] = config.expireTime;
  // Fixed for this route, whatever the config's own flag says.
  body["pushPublicStream"] = false;
  body["pads"] = batchRequestPads(config);
  return utils::toJsonString(body);
}

}  // namespace corvane::p2p_batch
