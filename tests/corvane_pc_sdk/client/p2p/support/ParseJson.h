#pragma once

#include <json/reader.h>

#include <memory>
#include <string>

namespace corvane::test {

// The JSON value of a text; null when it does not parse.
inline Json::Value parseJson(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) return Json::Value();
  return value;
}

}  // namespace corvane::test
