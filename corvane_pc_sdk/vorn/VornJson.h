#pragma once

#include <json/value.h>

#include <string>

#include "core/engine/JsonRead.h"

namespace corvane {

// Compact JSON as the Vorn service reads it: no blanks, keys in byte order, \u escapes.
std::string vornWriteCompact(const Json::Value& value);

}  // namespace corvane
