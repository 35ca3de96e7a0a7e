#pragma once

#include "corvane/BatchPhoneConfig.h"

#include <string>
#include <vector>

namespace corvane::p2p_batch {

constexpr const char* kBatchTokenPath = "/rtc/open/room/sdk/batchApplyToken";

// The header lines carry the credential: never logged.
std::vector<std::string> requestHeaders(const std::string& token);
// Compact JSON: the pads in order, each with the one video level of the batch.
std::string requestBody(const BatchPhoneConfig& config);

}  // namespace corvane::p2p_batch
