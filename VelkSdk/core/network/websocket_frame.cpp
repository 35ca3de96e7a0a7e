/*
 * Converts between frame fields and JSON text. Parse checks syntax, then the root type, then the
 * members, and stops at the first failure.
 */
#include "core/network/websocket_frame.h"

#include "utils/json_reader.h"
#include "utils/string_util.h"

namespace velksdk {

namespace {

// A member that is a string or a scalar that converts to one.
bool ReadText(const Json::Value& value, std::string* out) {
  // A missing member also arrives here as null, so both read as "".
  if (value.isNull()) {
    out->clear();
    return true;
  }
  // The number 42 becomes "42"; arrays and objects are refused first because asString throws on
  // them.
  if (!value.isString() && !value.isNumeric() && !value.isBool()) return false;
  *out = value.asString();
  return true;
}

}  // namespace

std::string WebSocketFrame::Build(const std::string& action, const Json::Value& data,
                                  const std::string& requestId) {
  Json::Value frame(Json::objectValue);
  frame["Action"] = action;
  frame["Data"] = data;
  frame["RequestId"] = requestId;
  return StringUtil::ToJsonString(frame);
}

bool WebSocketFrame::Parse(const std::string& text, WebSocketFrame* frame, std::string* error) {
  Json::Value root;
  std::string errors;
  if (!JsonReader::Parse(text, &root, &errors)) {
    *error = "JSON parse error: " + errors;
    return false;
  }
  // Must precede the lookups by name, which jsoncpp rejects on an array or scalar.
  if (!root.isObject()) {
    *error = "JSON parse error: the frame is not an object";
    return false;
  }
  if (!ReadText(root["Action"], &frame->action) ||
      !ReadText(root["RequestId"], &frame->request_id)) {
    *error = "JSON parse error: Action or RequestId is not text";
    return false;
  }
  // An explicit null stays null; only a missing member becomes {}.
  frame->data = root.isMember("Data") ? root["Data"] : Json::Value(Json::objectValue);
  return true;
}

}  // namespace velksdk
