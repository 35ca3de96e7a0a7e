#pragma once

#include "corvane/BatchPhoneConfig.h"
#include "corvane/PhoneConfig.h"

#include <string>

namespace corvane {

// The configuration of one pad's preview client in a batch: the batch's
// identity, credential and small-stream level, idle expiry 300 s.
PhoneConfig padPhoneConfig(const BatchPhoneConfig& batch, const std::string& pad);

}  // namespace corvane
