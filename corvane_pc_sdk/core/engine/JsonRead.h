#pragma once

#include <json/value.h>

#include <string>

namespace corvane {

// No message the library takes nests anywhere near this; the reader recurses
// once per level.
constexpr int kJsonMaxDepth = 64;

// How a JSON text is read.
struct JsonReadRules {
  int maxDepth = kJsonMaxDepth;  // arrays and objects nested deeper fail the read
  bool strict = false;           // nothing but one JSON value: no comments, no trailing text, no repeated keys
};

// The library's one JSON reader. False (out untouched, errors saying why when
// given) for any text that is not JSON within the rules; it never throws,
// though JsonCpp throws for nesting deeper than its limit.
bool parseJson(const std::string& text, Json::Value& out, const JsonReadRules& rules = {},
               std::string* errors = nullptr);

}  // namespace corvane
