#pragma once

#include <json/reader.h>
#include <json/value.h>

#include <exception>
#include <memory>
#include <string>

namespace orvo::fuzz {

// The target's own reading of a JSON text, to reach the values a library
// reads next; never throws, so a throw the target sees comes from the library.
inline bool readJson(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = 64;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  try {
    return reader->parse(text.data(), text.data() + text.size(), &out, nullptr);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace orvo::fuzz
