/*
 * Turns a phone's data channel message into stored screen facts and observer calls. The key picks
 * the branch, and each branch reads its members before it acts, so an incomplete message has no
 * effect. A "callBack" message holds a further type and text of its own and goes through a second
 * dispatch.
 */
#include "client/p2p/PhoneMessages.h"

#include "client/JsonText.h"
#include "client/PhoneMessage.h"

namespace corvane::p2p {

namespace {

void applyCallBack(const Json::Value& data, SessionObserver* observer) {
  std::string type;
  std::string inner;
  if (!readCallBack(data, type, inner)) return;
  // Handled before the parse below because the command's output is passed on as plain text and
  // need not be JSON.
  if (type == "inputAdbResult") {
    if (observer != nullptr) observer->onAdbCommandResult(inner);
    return;
  }
  Json::Value document;
  if (!parseObject(inner, document)) return;
  // Both injection types share one result format; the observer learns which it was from "start" or
  // "stop".
  if (type == "startVideoInjection" || type == "stopVideoInjection") {
    InjectionResult result;
    if (readInjectionResult(document, result) && observer != nullptr)
      observer->onInjectVideoStreamResult(type == "startVideoInjection" ? "start" : "stop", result.isSuccess,
                                          result.code, result.content);
  } else if (type == "injectionVideoStats") {
    std::string path;
    if (readText(document, "path", path) && observer != nullptr) observer->onInjectVideoStats(path);
  }
}

}  // namespace

std::string applyPhoneMessage(const std::string& text, SessionObserver* observer, RemoteScreen& screen) {
  std::string key;
  Json::Value data;
  if (!readPhoneMessage(text, key, data)) return key;

  if (key == "refreshUiType") {
    int width = 0;
    int height = 0;
    bool isVertical = false;
    // All three members must be read before the first store, so a message without isVertical
    // leaves the previous screen in place.
    if (!readInt(data, "width", width) || !readInt(data, "height", height) || !readBool(data, "isVertical", isVertical))
      return key;
    // The touch mapping tests for exactly these two values: 0 is an upright phone, 270 one lying
    // on its side.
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
  // Unhandled keys come back too, so the caller can log them.
  return key;
}

}  // namespace corvane::p2p
