#pragma once

#include <json/value.h>

#include <string>

namespace corvane {

// Compact JSON as the Vorn service reads it: no blanks, keys in byte order, \u escapes.
std::string vornWriteCompact(const Json::Value& value);

// One document with the reader's default settings; a too-deep document or a
// reader exception counts as not parsing, with its description in `errors`.
bool vornParseJson(const std::string& text, Json::Value& out, std::string& errors);

}  // namespace corvane
