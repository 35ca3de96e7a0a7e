#pragma once

#include <string>

#include <json/value.h>

namespace velksdk {

// The one way this library reads JSON text. jsoncpp throws on some input
// (nesting past its stack limit among others); this never does, so text from
// the network or from disk takes each caller's own error path.
class JsonReader {
 public:
  // Our documents nest a few levels; the bound keeps jsoncpp's recursion and
  // that of our own walkers over a document short.
  static constexpr int kMaxDepth = 64;

  // False on any error, with *out null and *error (when given) saying why.
  static bool Parse(const std::string& text, Json::Value* out, std::string* error = nullptr);
};

}  // namespace velksdk
