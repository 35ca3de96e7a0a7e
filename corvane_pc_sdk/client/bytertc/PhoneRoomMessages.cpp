#include "client/bytertc/PhoneRoomMessages.h"

#include <json/json.h>

#include <cstdlib>
#include <memory>

namespace corvane {

namespace {

bool parseObject(const std::string& text, Json::Value& value) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  return reader->parse(text.data(), text.data() + text.size(), &value, nullptr) && value.isObject();
}

// Members of another type read as the empty value.
std::string textOf(const Json::Value& object, const char* name) {
  const Json::Value& member = object[name];
  return member.isString() ? member.asString() : std::string();
}

bool boolOf(const Json::Value& object, const char* name) {
  const Json::Value& member = object[name];
  return member.isBool() ? member.asBool() : false;
}

int intOf(const Json::Value& object, const char* name) {
  const Json::Value& member = object[name];
  if (member.isInt()) return member.asInt();
  if (member.isString()) {
    const std::string text = member.asString();
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (!text.empty() && end && *end == '\0' && value >= INT32_MIN && value <= INT32_MAX) return int(value);
  }
  return 0;
}

// The key and the parsed "data" document of a message; false when either
// does not parse.
bool keyAndData(const std::string& message, std::string& key, Json::Value& data) {
  Json::Value root;
  if (!parseObject(message, root)) return false;
  key = textOf(root, "key");
  return parseObject(textOf(root, "data"), data);
}

void dispatchCallBack(const Json::Value& data, SessionObserver& observer) {
  const std::string type = textOf(data, "type");
  Json::Value inner;
  if (!parseObject(textOf(data, "data"), inner)) return;
  if (type == "startVideoInjection" || type == "stopVideoInjection") {
    observer.onInjectVideoStreamResult(type == "startVideoInjection" ? "start" : "stop", boolOf(inner, "isSuccess"),
                                       intOf(inner, "code"), textOf(inner, "content"));
  } else if (type == "injectionVideoStats") {
    observer.onInjectVideoStats(textOf(inner, "path"));
  }
}

}  // namespace

void dispatchPhoneRoomMessage(const std::string& message, SessionObserver& observer,
                              const std::function<void(const PhoneScreenGeometry&)>& storeGeometry) {
  std::string key;
  Json::Value data;
  if (!keyAndData(message, key, data)) return;
  if (key == "refreshUiType") {
    const PhoneScreenGeometry geometry{intOf(data, "width"), intOf(data, "height"),
                                       boolOf(data, "isVertical") ? 0 : 270};
    if (storeGeometry) storeGeometry(geometry);
    observer.onScreenChange(geometry.width, geometry.height, geometry.rotation);
  } else if (key == "clipboard") {
    observer.onClipboardMessage(textOf(data, "content"));
  } else if (key == "inputState") {
    observer.onImeInputState(boolOf(data, "isOpen"), intOf(data, "imeOptions"));
  }
}

void dispatchPhoneUserMessage(const std::string& message, SessionObserver& observer) {
  std::string key;
  Json::Value data;
  if (!keyAndData(message, key, data)) return;
  if (key == "inputAdb") {
    observer.onAdbCommandResult(textOf(data, "content"));
  } else if (key == "audioControl") {
    observer.onMicrophoneChanged(boolOf(data, "isOpen"));
  } else if (key == "videoAndAudioControl") {
    observer.onCameraChanged(boolOf(data, "isFront"), boolOf(data, "isOpen"));
  } else if (key == "callBack") {
    dispatchCallBack(data, observer);
  }
}

}  // namespace corvane
