/*
 * Turns JSON text into a Json::Value for tests; a parse error is not reported.
 */
#pragma once

#include <sstream>
#include <string>

#include <json/json.h>

namespace velksdk::test {

inline Json::Value ParseJson(const std::string& text) {
  Json::Value v;
  std::istringstream in(text);
  Json::parseFromStream(Json::CharReaderBuilder(), in, &v, nullptr);
  return v;
}

}  // namespace velksdk::test
