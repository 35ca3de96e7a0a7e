/*
 * Turns JSON text into values and back for the wire tests: bad input fails the test without
 * stopping it, and output goes on one line.
 */
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <sstream>
#include <string>

namespace wiretest {

inline Json::Value parse(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errors;
  std::istringstream in(text);
  EXPECT_TRUE(Json::parseFromStream(b, in, &v, &errors)) << text;
  return v;
}

inline std::string compact(const Json::Value& v) {
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  return Json::writeString(b, v);
}

}  // namespace wiretest
