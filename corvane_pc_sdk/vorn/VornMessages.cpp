#include "VornMessages.h"

#include <chrono>
#include <memory>

#include <json/json.h>

#include "VornAccessInfo.h"

namespace corvane {
namespace {

std::string writeCompact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// The payload travels as JSON when it parses, else as a JSON string.
Json::Value parseAppJson(const std::string& payload) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value parsed;
  std::string errors;
  try {
    if (reader->parse(payload.data(), payload.data() + payload.size(), &parsed, &errors)) {
      return parsed;
    }
  } catch (const std::exception&) {
    // Too deeply nested for the reader: send it as text.
  }
  return Json::Value(payload);
}

int64_t wallMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string VornBuildUser(const std::string& target, const std::string& payload,
                          const std::string& senderId) {
  Json::Value frame(Json::objectValue);
  frame["kind"] = "user";
  frame["from"] = senderId;
  frame["to"] = target;
  frame["mid"] = VornGenerateUuidV4();
  frame["ts"] = Json::Int64(wallMs());
  frame["payload"] = parseAppJson(payload);
  return writeCompact(frame);
}

}  // namespace corvane
