#include "VornJson.h"

#include <json/reader.h>
#include <json/writer.h>

#include <exception>
#include <memory>

namespace corvane {

std::string vornWriteCompact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

bool vornParseJson(const std::string& text, Json::Value& out, std::string& errors) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  try {
    return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
  } catch (const std::exception& e) {
    errors = e.what();
    return false;
  }
}

}  // namespace corvane
