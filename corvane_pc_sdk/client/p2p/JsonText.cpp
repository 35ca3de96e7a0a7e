/*
 * Reads JSON text and typed members for the message readers, which chain these calls and stop at
 * the first false. An output is assigned only on success, so a caller's default survives a missing
 * or mistyped member.
 */
#include "client/p2p/JsonText.h"

#include <json/reader.h>

#include <memory>

namespace corvane::p2p {

bool parseObject(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) || !root.isObject()) return false;
  out = std::move(root);
  return true;
}

bool readText(const Json::Value& object, const char* key, std::string& out) {
  const Json::Value& member = object[key];
  // Numbers and booleans are accepted too and turned into text, so 7 reads as "7"; null, arrays
  // and objects fail.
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

}  // namespace corvane::p2p
