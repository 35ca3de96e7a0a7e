#pragma once

#include <json/value.h>

#include <string>

namespace bytertc {

// One line of compact JSON, as the room endpoint takes it.
std::string compactJson(const Json::Value& value);
// The endpoints' frames nest a few levels; the reader recurses once per level.
constexpr int kMaxJsonDepth = 64;

// The framework's one JSON reader: false (value untouched) when the text is
// not JSON or nests deeper than kMaxJsonDepth. Never throws.
bool parseJson(const std::string& text, Json::Value& value);

}  // namespace bytertc
