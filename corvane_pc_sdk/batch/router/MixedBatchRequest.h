#pragma once

#include "corvane/BatchPhoneConfig.h"
#include "corvane/BatchRtcTokenGroup.h"

#include <string>
#include <vector>

namespace corvane::mixed_batch {

constexpr const char* kTokenPath = "/rtc/open/room/sdk/share/batchApplyToken";
constexpr const char* kRequestRefused = "failed to start batch token request";
constexpr const char* kInvalidResponse = "invalid batchApplyToken response";
constexpr const char* kInvalidGrouping = "invalid pad grouping in batchApplyToken response";

// Both carry the token itself: never log them.
std::vector<std::string> requestHeaders(const std::string& token);
std::string requestBody(const BatchPhoneConfig& request);

// A reply, checked whole: code 0 with its groups in reply order, or the code
// and message of the failure (the transport's, the service's, or -1).
struct TokenReply {
  bool jsonValid = false;
  int code = 0;
  std::string message;
  std::string traceId;
  std::vector<BatchRtcTokenGroup> groups;
};

// requested: the pads the request named; the groups must hold each of them once.
TokenReply readTokenReply(bool ok, unsigned transferCode, const std::string& body,
                          const std::vector<std::string>& requested);

}  // namespace corvane::mixed_batch
