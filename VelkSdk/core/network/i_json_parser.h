#pragma once

#include <string>

#include <json/value.h>

namespace velksdk {

class IJsonParser {
 public:
  virtual ~IJsonParser() = default;
  // True when text was valid JSON; out then holds the document.
  virtual bool parse(const std::string& text, Json::Value& out) = 0;
};

}  // namespace velksdk
