#include "bytertc/MessageLogText.h"

#include <json/json.h>

#include <memory>

namespace corvane {

std::string messageLogText(const std::string& message) {
  std::string kind = "-";
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  if (reader->parse(message.data(), message.data() + message.size(), &value, nullptr) && value.isObject() &&
      value["kind"].isString())
    kind = value["kind"].asString().substr(0, 32);
  return "kind=" + kind + " length=" + std::to_string(message.size());
}

}  // namespace corvane
