/*
 * Writes JSON values as one line and reads untrusted text back without letting JsonCpp's
 * exceptions out.
 */
#include "JsonText.h"

#include <json/reader.h>
#include <json/writer.h>

#include <exception>
#include <memory>

namespace bytertc {

std::string compactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  // An empty indentation makes JsonCpp leave out line breaks and padding.
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

bool parseJson(const std::string& text, Json::Value& value) {
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = kMaxJsonDepth;
  Json::Value parsed;
  try {
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &parsed, nullptr)) return false;
  } catch (const std::exception&) {
    return false;  // JsonCpp throws for nesting deeper than its limit
  }
  // Parsing filled a local value, so a text that fails halfway leaves the caller's untouched.
  value = std::move(parsed);
  return true;
}

}  // namespace bytertc
