/*
 * Feeds room and user message texts to the two dispatch functions and compares the observer calls
 * they produce. The helpers build the nested documents the phone sends, in which data is JSON text
 * inside a string. A screen message also hands its geometry to a callback, so the caller can store
 * it. Unreadable texts and keys without an observer call must leave the event list empty.
 */
#include "client/bytertc/PhoneRoomMessages.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

#include "support/RecordingObserver.h"

using namespace corvane;

namespace {

// The writer escapes the inner document, so it arrives as a string member and not as a nested
// object. Passing "not json" gives a readable envelope around unreadable data.
std::string message(const std::string& key, const std::string& data) {
  Json::Value root;
  root["key"] = key;
  root["data"] = data;
  return Json::writeString(Json::StreamWriterBuilder(), root);
}

// A call back is nested twice: the envelope's data holds a type and a data member, and the latter
// is again JSON text.
std::string callBack(const std::string& type, const std::string& inner) {
  Json::Value data;
  data["type"] = type;
  data["data"] = inner;
  return message("callBack", Json::writeString(Json::StreamWriterBuilder(), data));
}

struct Case {
  std::string text;
  std::vector<std::string> events;
};

// Members of the wrong type fall back to defaults instead of dropping the message. In the last
// case width and height become 0 and isVertical reads as false, which gives rotation 270.
TEST(PhoneRoomMessages, RoomMessages) {
  const Case cases[] = {
      {message("refreshUiType", R"({"width":1920,"height":1080,"isVertical":false})"),
       {"onScreenChange 1920 1080 270"}},
      {message("refreshUiType", R"({"width":1080,"height":1920,"isVertical":true})"), {"onScreenChange 1080 1920 0"}},
      {message("clipboard", R"({"content":"hello"})"), {"onClipboardMessage hello"}},
      {message("clipboard", "not json"), {}},
      {message("inputState", R"({"isOpen":true,"imeOptions":6})"), {"onImeInputState 1 6"}},
      {message("locationControl", R"({"lat":1})"), {}},
      {"not json", {}},
      {"[1,2]", {}},
      {message("refreshUiType", R"({"width":"wide","height":[],"isVertical":"no"})"), {"onScreenChange 0 0 270"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh observer for each case keeps earlier events out of the comparison.
    fakes::RecordingObserver observer;
    PhoneScreenGeometry stored;
    dispatchPhoneRoomMessage(c.text, observer, [&](const PhoneScreenGeometry& g) { stored = g; });
    EXPECT_EQ(observer.events(), c.events);
  }
}

TEST(PhoneRoomMessages, RefreshUiTypeStoresTheGeometry) {
  fakes::RecordingObserver observer;
  PhoneScreenGeometry stored;
  dispatchPhoneRoomMessage(message("refreshUiType", R"({"width":1920,"height":1080,"isVertical":false})"), observer,
                           [&](const PhoneScreenGeometry& g) { stored = g; });
  EXPECT_EQ(stored.width, 1920);
  EXPECT_EQ(stored.height, 1080);
  EXPECT_EQ(stored.rotation, 270);
}

// The camera event is recorded with its two flags side by side, so "10" means front and not open.
// An injection result whose code cannot be read, such as "x7", is still reported, with code 0.
TEST(PhoneRoomMessages, UserMessages) {
  const Case cases[] = {
      {message("inputAdb", R"({"content":"ok"})"), {"onAdbCommandResult ok"}},
      {message("audioControl", R"({"isOpen":true})"), {"onMicrophoneChanged 1"}},
      {message("videoAndAudioControl", R"({"isFront":true,"isOpen":false})"), {"onCameraChanged 10"}},
      {message("vibratorControl", "{}"), {}},
      {callBack("stopVideoInjection", R"({"isSuccess":true,"code":"0","content":""})"),
       {"onInjectVideoStreamResult stop 1 0 "}},
      {callBack("startVideoInjection", R"({"isSuccess":false,"code":7,"content":"busy"})"),
       {"onInjectVideoStreamResult start 0 7 busy"}},
      {callBack("startVideoInjection", R"({"isSuccess":false,"code":"x7","content":"busy"})"),
       {"onInjectVideoStreamResult start 0 0 busy"}},
      {callBack("injectionVideoStats", R"({"path":"/sdcard/a.mp4"})"), {"onInjectVideoStats /sdcard/a.mp4"}},
      {callBack("stopVideoInjection", "not json"), {}},
      {callBack("other", "{}"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    fakes::RecordingObserver observer;
    dispatchPhoneUserMessage(c.text, observer);
    EXPECT_EQ(observer.events(), c.events);
  }
}

}  // namespace
