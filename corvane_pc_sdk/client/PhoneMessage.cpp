/*
 * Unpacks the phone's messages, in which JSON documents are nested as text, one layer per
 * function. The caller parses the inner text of a callBack before reading an injection result from
 * it.
 */
#include "client/PhoneMessage.h"

#include "client/JsonText.h"

namespace corvane {

bool readPhoneMessage(const std::string& text, std::string& key, Json::Value& data) {
  Json::Value root;
  std::string dataText;
  // The key may already be filled when the data member fails, hence the clearing.
  if (!parseObject(text, root) || !readText(root, "key", key) || !readText(root, "data", dataText)) {
    key.clear();
    return false;
  }
  return parseObject(dataText, data);
}

bool readCallBack(const Json::Value& data, std::string& type, std::string& inner) {
  return readText(data, "type", type) && readText(data, "data", inner);
}

bool readInjectionResult(const Json::Value& inner, InjectionResult& result) {
  // Each read is stored first, so that one failure does not skip the others.
  const bool success = readBool(inner, "isSuccess", result.isSuccess);
  const bool code = readDecimal(inner, "code", result.code);
  const bool content = readText(inner, "content", result.content);
  return success && code && content;
}

}  // namespace corvane
