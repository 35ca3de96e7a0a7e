/*
 * Builds the JSON texts for group control and reads the agents' notices. The control messages are
 * encoded twice: the inner object is first turned into text, and that text becomes the "content"
 * string of the outer object. Reading goes the other way through parseObject, which lets only a
 * JSON object pass, and then takes single members as text.
 */
#include "group_control/GroupMessages.h"

#include "core/engine/JsonRead.h"
#include "core/engine/utils.h"

namespace corvane::group_messages {
namespace {

std::string controlMessage(const Json::Value& content) {
  Json::Value message(Json::objectValue);
  message["content"] = utils::toJsonString(content);
  message["touchType"] = "openGroupControl";
  return utils::toJsonString(message);
}

// A missing entry reads as empty; an object or array does not read at all.
bool readText(const Json::Value& value, std::string& out) {
  if (value.isNull()) {
    out.clear();
    return true;
  }
  // Other scalars are converted, so a number 5 reads as "5".
  if (value.isObject() || value.isArray()) return false;
  out = value.asString();
  return true;
}

}  // namespace

std::string broadcastEvent(const std::string& message) {
  Json::Value event(Json::objectValue);
  event["data"] = message;
  event["event"] = "broadcastMsg";
  return utils::toJsonString(event);
}

std::string enableControl(bool open) {
  Json::Value content(Json::objectValue);
  content["isOpen"] = open;
  return controlMessage(content);
}

std::string memberAnnouncement(const std::vector<std::string>& pads) {
  // Typed as an array from the start, so no pads gives [] and not null.
  Json::Value list(Json::arrayValue);
  for (const auto& pad : pads) list.append(pad);
  Json::Value content(Json::objectValue);
  content["pads"] = list;
  return controlMessage(content);
}

bool parseObject(const std::string& text, Json::Value& out) {
  return corvane::parseJson(text, out) && out.isObject();
}

bool parseNotice(const std::string& text, Notice& out) {
  Json::Value root;
  if (!parseObject(text, root)) return false;
  return readText(root["key"], out.key) && readText(root["data"], out.data);
}

}  // namespace corvane::group_messages
