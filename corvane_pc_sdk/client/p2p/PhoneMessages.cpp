#include "client/p2p/PhoneMessages.h"

#include "client/p2p/JsonText.h"

#include <cerrno>
#include <cstdlib>

namespace corvane::p2p {

namespace {

// A JSON integer, or a string holding a base-10 integer.
bool readCode(const Json::Value& object, int& out) {
  const Json::Value& member = object["code"];
  if (member.isInt()) {
    out = member.asInt();
    return true;
  }
  if (!member.isString()) return false;
  const std::string text = member.asString();
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || end == nullptr || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
  out = static_cast<int>(value);
  return true;
}

void applyCallBack(const Json::Value& data, SessionObserver* observer) {
  std::string type;
  std::string inner;
  if (!readText(data, "type", type) || !readText(data, "data", inner)) return;
  if (type == "inputAdbResult") {
    if (observer != nullptr) observer->onAdbCommandResult(inner);
    return;
  }
  Json::Value result;
  if (!parseObject(inner, result)) return;
  if (type == "startVideoInjection" || type == "stopVideoInjection") {
    bool isSuccess = false;
    int code = 0;
    std::string content;
    if (!readBool(result, "isSuccess", isSuccess) || !readCode(result, code) || !readText(result, "content", content))
      return;
    if (observer != nullptr)
      observer->onInjectVideoStreamResult(type == "startVideoInjection" ? "start" : "stop", isSuccess, code, content);
  } else if (type == "injectionVideoStats") {
    std::string path;
    if (readText(result, "path", path) && observer != nullptr) observer->onInjectVideoStats(path);
  }
}

}  // namespace

std::string applyPhoneMessage(const std::string& text, SessionObserver* observer, RemoteScreen& screen) {
  Json::Value root;
  std::string key;
  std::string dataText;
  if (!parseObject(text, root) || !readText(root, "key", key) || !readText(root, "data", dataText)) return {};
  Json::Value data;
  if (!parseObject(dataText, data)) return key;

  if (key == "refreshUiType") {
    int width = 0;
    int height = 0;
    bool isVertical = false;
    if (!readInt(data, "width", width) || !readInt(data, "height", height) || !readBool(data, "isVertical", isVertical))
      return key;
    const int rotation = isVertical ? 0 : 270;
    screen.width = width;
    screen.height = height;
    screen.rotation = rotation;
    if (observer != nullptr) observer->onScreenChange(width, height, rotation);
  } else if (key == "clipboard") {
    std::string content;
    if (readText(data, "content", content) && observer != nullptr) observer->onClipboardMessage(content);
  } else if (key == "inputState") {
    bool isOpen = false;
    int imeOptions = 0;
    if (readBool(data, "isOpen", isOpen) && readInt(data, "imeOptions", imeOptions) && observer != nullptr)
      observer->onImeInputState(isOpen, imeOptions);
  } else if (key == "videoAndAudioControl") {
    bool isFront = false;
    bool isOpen = false;
    if (readBool(data, "isFront", isFront) && readBool(data, "isOpen", isOpen) && observer != nullptr)
      observer->onCameraChanged(isFront, isOpen);
  } else if (key == "audioControl") {
    bool isOpen = false;
    if (readBool(data, "isOpen", isOpen) && observer != nullptr) observer->onMicrophoneChanged(isOpen);
  } else if (key == "callBack") {
    applyCallBack(data, observer);
  }
  return key;
}

}  // namespace corvane::p2p
