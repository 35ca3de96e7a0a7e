/*
 * Reads typed members out of JSON whose shape is not certain. parseObject turns text into an
 * object, and the read functions then take single members from it. Failure is told by the return
 * value, and out is written on success alone, so a default set beforehand survives a failed read.
 */
#include "client/JsonText.h"

#include "core/engine/JsonRead.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace corvane {

bool parseObject(const std::string& text, Json::Value& out) {
  Json::Value root;
  if (!parseJson(text, root) || !root.isObject()) return false;
  out = std::move(root);
  return true;
}

bool readText(const Json::Value& object, const char* key, std::string& out) {
  const Json::Value& member = object[key];
  if (!member.isString() && !member.isNumeric() && !member.isBool()) return false;
  out = member.asString();
  return true;
}

bool readBool(const Json::Value& object, const char* key, bool& out) {
  const Json::Value& member = object[key];
  if (!member.isBool()) return false;
  out = member.asBool();
  return true;
}

bool readInt(const Json::Value& object, const char* key, int& out) {
  const Json::Value& member = object[key];
  if (!member.isInt()) return false;
  out = member.asInt();
  return true;
}

bool readDecimal(const Json::Value& object, const char* key, int& out) {
  const Json::Value& member = object[key];
  if (member.isInt()) {
    out = member.asInt();
    return true;
  }
  if (!member.isString()) return false;
  const std::string text = member.asString();
  if (text.empty()) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it, so an older error would reject good text.
  // The range test matters where long has 64 bits. "42" gives 42, while "42px" stops at the p and
  // fails.
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || end == nullptr || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
  out = static_cast<int>(value);
  return true;
}

}  // namespace corvane
