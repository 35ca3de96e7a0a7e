/*
 * Decodes the phone's JSON messages and makes the matching observer call on the calling thread.
 * readPhoneMessage splits a text into a key and its data, and the key selects the branch. Room
 * messages carry screen, clipboard and input state; user messages carry command results, device
 * changes and callbacks, whose payload is parsed a second time.
 */
#include "client/bytertc/PhoneRoomMessages.h"

#include "client/JsonText.h"
#include "client/PhoneMessage.h"

namespace corvane {

namespace {

// Members that are missing or of another type read as empty text, 0 and false.
std::string textOf(const Json::Value& object, const char* name) {
  std::string text;
  readText(object, name, text);
  return text;
}

bool boolOf(const Json::Value& object, const char* name) {
  bool value = false;
  readBool(object, name, value);
  return value;
}

int intOf(const Json::Value& object, const char* name) {
  int value = 0;
  readDecimal(object, name, value);
  return value;
}

// The data holds a type and an inner JSON text. That text must itself parse as an object,
// otherwise the observer hears nothing, whatever the type.
void dispatchCallBack(const Json::Value& data, SessionObserver& observer) {
  std::string type, inner;
  readCallBack(data, type, inner);
  Json::Value document;
  if (!parseObject(inner, document)) return;
  if (type == "startVideoInjection" || type == "stopVideoInjection") {
    InjectionResult result;
    readInjectionResult(document, result);
    // Both types share one result format, so the observer gets "start" or "stop" to tell them
    // apart.
    observer.onInjectVideoStreamResult(type == "startVideoInjection" ? "start" : "stop", result.isSuccess,
                                       result.code, result.content);
  } else if (type == "injectionVideoStats") {
    observer.onInjectVideoStats(textOf(document, "path"));
  }
}

}  // namespace

void dispatchPhoneRoomMessage(const std::string& message, SessionObserver& observer,
                              const std::function<void(const PhoneScreenGeometry&)>& storeGeometry) {
  std::string key;
  Json::Value data;
  if (!readPhoneMessage(message, key, data)) return;
  if (key == "refreshUiType") {
    // Width 720, height 1280 and isVertical true give rotation 0. A missing isVertical reads as
    // false and so gives 270.
    const PhoneScreenGeometry geometry{intOf(data, "width"), intOf(data, "height"),
                                       boolOf(data, "isVertical") ? 0 : 270};
    // The callback may be empty; the observer is told either way.
    if (storeGeometry) storeGeometry(geometry);
    observer.onScreenChange(geometry.width, geometry.height, geometry.rotation);
  } else if (key == "clipboard") {
    observer.onClipboardMessage(textOf(data, "content"));
  } else if (key == "inputState") {
    observer.onImeInputState(boolOf(data, "isOpen"), intOf(data, "imeOptions"));
  }
}

// Takes no geometry callback, because none of these keys changes the screen.
void dispatchPhoneUserMessage(const std::string& message, SessionObserver& observer) {
  std::string key;
  Json::Value data;
  if (!readPhoneMessage(message, key, data)) return;
  if (key == "inputAdb") {
    observer.onAdbCommandResult(textOf(data, "content"));
  } else if (key == "audioControl") {
    observer.onMicrophoneChanged(boolOf(data, "isOpen"));
  } else if (key == "videoAndAudioControl") {
    // The camera's facing comes before its open state, and a missing member reads as false.
    observer.onCameraChanged(boolOf(data, "isFront"), boolOf(data, "isOpen"));
  } else if (key == "callBack") {
    dispatchCallBack(data, observer);
  }
}

}  // namespace corvane
