#pragma once

#include <json/value.h>

#include <string>

namespace corvane {

// Parses text that must hold one JSON object; never throws.
bool parseObject(const std::string& text, Json::Value& out);
// A member read as text: a string, number or bool; false when absent or of another type.
bool readText(const Json::Value& object, const char* key, std::string& out);
// A member that must be a bool; false otherwise.
bool readBool(const Json::Value& object, const char* key, bool& out);
// A member that must be an int; false otherwise.
bool readInt(const Json::Value& object, const char* key, int& out);
// A member that is an int, or text holding a base-10 int; false otherwise.
bool readDecimal(const Json::Value& object, const char* key, int& out);

}  // namespace corvane
