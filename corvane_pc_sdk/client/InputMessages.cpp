/*
 * Builds the JSON texts sent to a phone for keys, text, control requests and touches. Control
 * builders return an inner object that eventSdk must wrap before sending, while key, text and
 * gesture builders return finished text. Gestures take their random contact values from the
 * caller's draw function and pass through formatJsonFloatFields as the last step.
 */
#include "client/InputMessages.h"

#include "client/TouchPrecisionWriter.h"
#include "core/engine/utils.h"

#include <vector>

namespace corvane::input {
namespace {

// One entry, to match the pointCount of 1 and the single element of coords.
Json::Value singlePointerProperties() {
  Json::Value property(Json::objectValue);
  property["id"] = 0;
  property["toolType"] = 1;
  Json::Value properties(Json::arrayValue);
  properties.append(property);
  return properties;
}

// The members a one-pointer gesture shares; the writer orders them by key.
Json::Value singlePointerMessage(int action, const Json::Value& coord, const PhoneSession::VideoPoint& point) {
  Json::Value message(Json::objectValue);
  message["action"] = action;
  // coords starts as a null value, which append turns into an array.
  message["coords"].append(coord);
  message["heightPixels"] = point.frameHeight;
  message["isOpenScreenFollowRotation"] = false;
  message["pointCount"] = 1;
  message["properties"] = singlePointerProperties();
  message["widthPixels"] = point.frameWidth;
  return message;
}

Json::Value typed(const char* type) {
  Json::Value inner(Json::objectValue);
  inner["type"] = type;
  return inner;
}

Json::Value switched(const char* type, bool enable) {
  Json::Value inner = typed(type);
  inner["isOpen"] = enable;
  return inner;
}

}  // namespace

std::string keystrokePc(int action, int keyCode) {
  Json::Value message(Json::objectValue);
  message["action"] = action;
  message["keyCode"] = keyCode;
  message["touchType"] = "keystroke_pc";
  return utils::toJsonString(message);
}

std::string keystroke(int keyCode) {
  Json::Value message(Json::objectValue);
  message["keyCode"] = keyCode;
  message["touchType"] = "keystroke";
  return utils::toJsonString(message);
}

std::string inputBox(const std::string& text) {
  Json::Value message(Json::objectValue);
  message["action"] = 1;
  message["keyCode"] = 1;
  message["text"] = text;
  message["touchType"] = "inputBox";
  return utils::toJsonString(message);
}

std::string eventSdk(const Json::Value& inner) {
  Json::Value outer(Json::objectValue);
  // content is a string that holds JSON, not a nested object, so the receiver has to parse twice.
  // The line feed that ends the inner text is part of that string.
  outer["content"] = utils::toJsonString(inner);
  outer["touchType"] = "eventSdk";
  return utils::toJsonString(outer);
}

Json::Value videoLevel(int resolution, int fps, int bitrate) {
  Json::Value inner = typed("definitionUpdata");
  inner["bitrateId"] = bitrate;
  inner["definitionId"] = resolution;
  inner["framerateId"] = fps;
  return inner;
}

Json::Value localScreenshot() { return typed("localScreenshot"); }
Json::Value openAudio(bool enable) { return switched("openAudio", enable); }
Json::Value openPublicVideo(bool enable) { return switched("openPublicVideo", enable); }
Json::Value openAudioInjection(bool enable) { return switched("openAudioInjection", enable); }

Json::Value sensor(float x, float y, float z, const std::string& sensorType) {
  Json::Value inner = typed("sdkSensor");
  inner["sensorType"] = sensorType;
  // Widening a float keeps its rounding: 0.1f is written as about 0.10000000149.
  inner["x"] = static_cast<double>(x);
  inner["y"] = static_cast<double>(y);
  inner["z"] = static_cast<double>(z);
  return inner;
}

Json::Value inputAdb(const std::string& command) {
  Json::Value inner = typed("inputAdb");
  inner["content"] = command;
  return inner;
}

Json::Value startVideoInjection(const std::string& file, bool isLoop) {
  std::vector<std::string> pieces;
  utils::stringSplit(pieces, file, "/");
  Json::Value inner = typed("startVideoInjection");
  // For a/b/c.mp4 the name is c.mp4, while fileUrl carries the whole text.
  inner["fileName"] = pieces.empty() ? std::string() : pieces.back();
  inner["fileUrl"] = file;
  inner["isLoop"] = isLoop;
  return inner;
}

Json::Value stopVideoInjection() { return typed("stopVideoInjection"); }
Json::Value injectionVideoStats() { return typed("injectionVideoStats"); }

ContactSizes drawContactSizes(const Draw& draw) {
  const float r1 = draw();
  const float r2 = draw();
  const int major = static_cast<int>(r1 * 130.0f);
  return {major + 80, major - static_cast<int>(r2 * 30.0f) + 65};
}

// Pressure falls between 0.5 and 0.8, size between 0.05 and 0.08, orientation between 0 and 0.01;
// draws of 0.5 give 0.65, 0.065 and 0.005.
void addContactValues(Json::Value& coord, const Draw& draw) {
  const float pressure = draw() * 0.3f + 0.5f;
  const float size = draw() * 0.03f + 0.05f;
  const float orientation = static_cast<float>(static_cast<double>(draw()) * 0.01);
  coord["pressure"] = static_cast<double>(pressure);
  coord["size"] = static_cast<double>(size);
  coord["orientation"] = static_cast<double>(orientation);
}

// Uses five draws, two for the sizes and then three for the contact values. Reordering them
// changes the message that a given sequence of draws produces.
std::string gesture(int action, const PhoneSession::VideoPoint& point, int64_t tMs, const Draw& draw) {
  const ContactSizes sizes = drawContactSizes(draw);
  Json::Value coord(Json::objectValue);
  addContactValues(coord, draw);
  coord["toolMajor"] = sizes.major;
  coord["toolMinor"] = sizes.minor;
  coord["touchMajor"] = sizes.major;
  coord["touchMinor"] = sizes.minor;
  coord["x"] = static_cast<double>(point.x);
  coord["y"] = static_cast<double>(point.y);

  Json::Value message = singlePointerMessage(action, coord, point);
  message["t"] = static_cast<Json::Int64>(tMs);
  message["touchType"] = "gesture";
  return formatJsonFloatFields(utils::toJsonString(message));
}

// Uses two draws, pressure before size, and carries no orientation, contact sizes or time, unlike
// gesture.
std::string swipe(int action, const PhoneSession::VideoPoint& point, int swipeValue, const Draw& draw) {
  Json::Value coord(Json::objectValue);
  coord["pressure"] = static_cast<double>(draw() * 0.3f + 0.5f);
  coord["size"] = static_cast<double>(draw() * 0.03f + 0.05f);
  coord["x"] = point.x;
  coord["y"] = point.y;

  Json::Value message = singlePointerMessage(action, coord, point);
  message["swipe"] = swipeValue;
  message["touchType"] = "gestureSwipe";
  return formatJsonFloatFields(utils::toJsonString(message));
}

// The events are pasted in unparsed, which keeps their float formatting, so each must already be a
// complete JSON object. No events gives an empty array.
std::string gestureBatch(const std::vector<std::string>& events) {
  std::string text = "{\"touchType\":\"gestureBatch\",\"events\":[";
  for (size_t i = 0; i < events.size(); ++i) {
    if (i > 0) text += ',';
    text += events[i];
  }
  return text + "]}";
}

}  // namespace corvane::input
