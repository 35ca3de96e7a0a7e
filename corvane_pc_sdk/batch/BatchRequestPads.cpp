/*
 * Turns a batch configuration into JSON for a token request. The level is built once and copied
 * into each item; an empty pad list gives an empty array, not null.
 */
#include "batch/BatchRequestPads.h"

namespace corvane {

Json::Value batchRequestPads(const BatchPhoneConfig& config) {
  Json::Value level(Json::objectValue);
  level["resolution"] = config.resolution;
  level["frameRate"] = config.fps;
  level["bitrate"] = config.bitrate;
  Json::Value pads(Json::arrayValue);
  for (const auto& pad : config.podIdList) {
    Json::Value item(Json::objectValue);
    item["padCode"] = pad;
    item["videoStream"] = level;
    pads.append(item);
  }
  return pads;
}

}  // namespace corvane
