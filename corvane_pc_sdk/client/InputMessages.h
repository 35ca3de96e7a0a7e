#pragma once

#include "client/PhoneSession.h"

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>

namespace corvane {

// The texts of every input and control message to a phone. Key, text and
// control messages come from the compact writer (keys sorted, trailing line
// feed); control requests travel inside an "eventSdk" envelope; gestures go
// through the touch precision writer (no line feed). Random contact values
// come from `draw`, a uniform float in [0, 1).
namespace input {

using Draw = std::function<float()>;

std::string keystrokePc(int action, int keyCode);
std::string keystroke(int keyCode);
std::string inputBox(const std::string& text);

// The envelope {"content": compact(inner), "touchType": "eventSdk"}.
std::string eventSdk(const Json::Value& inner);
Json::Value videoLevel(int resolution, int fps, int bitrate);
Json::Value localScreenshot();
Json::Value openAudio(bool enable);
Json::Value openPublicVideo(bool enable);
Json::Value openAudioInjection(bool enable);
Json::Value sensor(float x, float y, float z, const std::string& sensorType);
Json::Value inputAdb(const std::string& command);
Json::Value startVideoInjection(const std::string& file, bool isLoop);
Json::Value stopVideoInjection();
Json::Value injectionVideoStats();

// Single-pointer "gesture" at a mapped point; t is the monotonic clock in ms.
std::string gesture(int action, const PhoneSession::VideoPoint& point, int64_t tMs, const Draw& draw);
// "gestureSwipe" (mouse wheel) at a mapped point.
std::string swipe(int action, const PhoneSession::VideoPoint& point, int swipeValue, const Draw& draw);
// Held touches sent as one message.
std::string gestureBatch(const std::vector<std::string>& events);

// The two contact sizes shared by every pointer of one message.
struct ContactSizes {
  int major = 0;
  int minor = 0;
};
ContactSizes drawContactSizes(const Draw& draw);
// pressure, size and orientation of one pointer, each its own draw, in that order.
void addContactValues(Json::Value& coord, const Draw& draw);

}  // namespace input
}  // namespace corvane
