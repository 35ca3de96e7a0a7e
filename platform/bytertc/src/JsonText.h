#pragma once

#include <json/value.h>

#include <string>

namespace bytertc {

// One line of compact JSON, as the room endpoint takes it.
std::string compactJson(const Json::Value& value);
// False (value untouched) when the text is not JSON.
bool parseJson(const std::string& text, Json::Value& value);

}  // namespace bytertc
