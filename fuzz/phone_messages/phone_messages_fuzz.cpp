// What a phone sends in a room or to the user, through the SDK's readers: the
// {key, data} envelope, a callBack's type and inner text, an injection result,
// and the observer calls the room back-end makes of them.
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "client/JsonText.h"
#include "client/PhoneMessage.h"
#include "client/bytertc/PhoneRoomMessages.h"
#include "support/QuietSessionObserver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  orvo::fuzz::QuietSessionObserver observer;
  corvane::dispatchPhoneRoomMessage(text, observer, [](const corvane::PhoneScreenGeometry&) {});
  corvane::dispatchPhoneUserMessage(text, observer);

  std::string key;
  Json::Value message;
  if (!corvane::readPhoneMessage(text, key, message)) return 0;
  std::string type;
  std::string innerText;
  if (!corvane::readCallBack(message, type, innerText)) return 0;
  Json::Value inner;
  if (!corvane::parseObject(innerText, inner)) return 0;
  corvane::InjectionResult result;
  corvane::readInjectionResult(inner, result);
  return 0;
}
