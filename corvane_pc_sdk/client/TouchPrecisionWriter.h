#pragma once

#include <json/value.h>

#include <ostream>
#include <string>

namespace corvane {

// The writer of the gesture messages: the coordinates and contact values of
// every "coords" element rounded to 6 decimals and written as reals in fixed
// notation, members in byte order of their keys, no spaces, no trailing line
// feed. A text that does not parse is returned unchanged.
std::string formatJsonFloatFields(const std::string& json);
std::string formatJsonWithPrecision(const Json::Value& value);
void formatJsonValue(std::ostream& out, const Json::Value& value, int depth);

}  // namespace corvane
