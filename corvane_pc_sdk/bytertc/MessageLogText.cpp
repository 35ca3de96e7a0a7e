/*
 * Reduces a message to a short log label: a string "kind" is cut to 32 bytes, while the length
 * counts the whole message.
 */
#include "bytertc/MessageLogText.h"

#include "core/engine/JsonRead.h"

namespace corvane {

std::string messageLogText(const std::string& message) {
  std::string kind = "-";
  Json::Value value;
  if (parseJson(message, value) && value.isObject() &&
      value["kind"].isString())
    kind = value["kind"].asString().substr(0, 32);
  return "kind=" + kind + " length=" + std::to_string(message.size());
}

}  // namespace corvane
