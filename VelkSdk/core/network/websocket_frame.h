#pragma once

#include <string>

#include <json/value.h>

namespace velksdk {

// One accelerator frame: a text message holding {"Action", "Data", "RequestId"}.
struct WebSocketFrame {
  std::string action;
  Json::Value data{Json::objectValue};
  std::string request_id;

  static std::string Build(const std::string& action, const Json::Value& data,
                           const std::string& requestId);
  // False with the reason in `error` for text that is not such a frame; a
  // missing member reads as "" (or an empty object for "Data").
  static bool Parse(const std::string& text, WebSocketFrame* frame, std::string* error);
};

}  // namespace velksdk
