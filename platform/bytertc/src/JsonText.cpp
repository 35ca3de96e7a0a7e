#include "JsonText.h"

#include <json/reader.h>
#include <json/writer.h>

#include <memory>

namespace bytertc {

std::string compactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

bool parseJson(const std::string& text, Json::Value& value) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value parsed;
  if (!reader->parse(text.data(), text.data() + text.size(), &parsed, nullptr)) return false;
  value = std::move(parsed);
  return true;
}

}  // namespace bytertc
