#pragma once

#include "corvane/BatchPhoneConfig.h"

#include <json/value.h>

#include <string>
#include <vector>

namespace corvane::vorn_batch {

// The batch token request of the Vorn batch: the rooms of at most 128 pads
// in one POST. Also the request that re-signs pads whose phones stopped
// publishing.
constexpr const char* kTokenPath = "/rtc/open/room/applyToken/batch";
constexpr size_t kPadsPerRequest = 128;
constexpr int kTokenExpiredCode = 100007;
constexpr const char* kPadsFailedMessage = "部分云机申请推流凭证失败，请刷新失败设备重试";

// The header lines carry the token: never logged.
std::vector<std::string> requestHeaders(const std::string& token);
std::string requestBody(const BatchPhoneConfig& config, const std::vector<std::string>& pads);
// The pads in order, cut into requests of at most kPadsPerRequest.
std::vector<std::vector<std::string>> chunks(const std::vector<std::string>& pads);

// One pad's item of a reply that passed validateReply.
struct Item {
  std::string padCode;
  bool ok = false;
  int errorCode = 0;  // 0 when null
  std::string errorMsg;
  int streamType = 0;
  std::string appId, roomCode, roomToken, accessInfo;
};

// The whole reply, checked before any of it is used: an array (or the
// envelope's data under code 200) with exactly one well-formed item per
// requested pad. False when anything is off; envelopeCode then holds an
// envelope's code other than 200 (0 otherwise).
bool validateReply(const Json::Value& reply, const std::vector<std::string>& pads, std::vector<Item>& items,
                   int& envelopeCode);

}  // namespace corvane::vorn_batch
