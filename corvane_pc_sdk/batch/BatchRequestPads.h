#pragma once

#include "corvane/BatchPhoneConfig.h"

#include <json/value.h>

namespace corvane {

// The "pads" array of a batch token request: each pad of config in order,
// with the one video level of the batch.
Json::Value batchRequestPads(const BatchPhoneConfig& config);

}  // namespace corvane
