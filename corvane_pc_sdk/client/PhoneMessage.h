#pragma once

#include <json/value.h>

#include <string>

namespace corvane {

// What the phone sends, on a data channel or in a room: {"key": text,
// "data": text holding a JSON object}. The key is read whenever the envelope
// is (else left empty); true when the data document parsed as well.
bool readPhoneMessage(const std::string& text, std::string& key, Json::Value& data);

// The type and the inner document text of a "callBack" message's data.
bool readCallBack(const Json::Value& data, std::string& type, std::string& inner);

// The inner document of a video-injection callBack.
struct InjectionResult {
  bool isSuccess = false;
  int code = 0;  // a number, or text holding one
  std::string content;
};
// Members that do not read keep their defaults; true when all three read.
bool readInjectionResult(const Json::Value& inner, InjectionResult& result);

}  // namespace corvane
