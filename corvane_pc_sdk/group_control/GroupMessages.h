#pragma once

#include <json/value.h>

#include <string>
#include <vector>

// The JSON texts group control sends to the phones' agents and the one it reads.
namespace corvane::group_messages {

// {"data": message, "event": "broadcastMsg"}: one message for every member.
std::string broadcastEvent(const std::string& message);
// {"content": "{\"isOpen\":open}\n", "touchType": "openGroupControl"}.
std::string enableControl(bool open);
// {"content": "{\"pads\":[...]}\n", "touchType": "openGroupControl"}.
std::string memberAnnouncement(const std::vector<std::string>& pads);

// A pad agent's notice {"key", "data"}. False when the text is not a JSON
// object or "key" or "data" holds an object or an array.
struct Notice {
  std::string key;
  std::string data;
};
bool parseNotice(const std::string& text, Notice& out);

// False unless the text is one JSON object.
bool parseObject(const std::string& text, Json::Value& out);

}  // namespace corvane::group_messages
