/*
 * Builds the JSON text of each control message from plain arguments. A Build method starts from
 * Typed, which sets the "type" member, adds its own members and serialises through Text; the
 * heartbeat alone starts from a bare object and has no type. Messages of the same shape share a
 * private helper such as PointMessage or ScrollAt. The only shared state is the three constant
 * name tables, which are read through NameOf.
 */
#include "core/datachannel/message_builder.h"

#include <algorithm>

#include "utils/string_util.h"

namespace velksdk {

namespace {

// Uses find because operator[] does not work on a const map and at would throw. A value cast from
// an unlisted number, such as 7 for a mouse key, gives an empty string.
template <typename Key>
std::string NameOf(const std::map<Key, std::string>& table, Key key) {
  auto found = table.find(key);
  return found == table.end() ? std::string() : found->second;
}

// Created as an object from the start, so that the callers can add members at once.
Json::Value Typed(const std::string& type) {
  Json::Value message(Json::objectValue);
  message["type"] = type;
  return message;
}

std::string Text(const Json::Value& message) { return StringUtil::ToJsonString(message); }

}  // namespace

// These tables are filled during static initialisation, so a static object in another source file
// must not call the builders from its constructor: the tables may still be empty then.
const std::map<Mouse::MouseKeyType, std::string> MessageBuilder::mouse_key_type_strings = {
    {Mouse::MOUSE_LEFT, "mouseleft"},
    {Mouse::MOUSE_RIGHT, "mouseright"},
    {Mouse::MOUSE_MIDDLE, "mousemiddle"},
    {Mouse::MOUSE_FORWARD, "mouseforward"},
    {Mouse::MOUSE_BACKWARD, "mousebackward"}};

const std::map<Mouse::CursorStyle, std::string> MessageBuilder::cursor_style_strings = {
    {Mouse::STANDARD, "standard"}, {Mouse::DEFAULT_HUGE, "default_huge"}};

// Holds sticks and triggers together, because both kinds of message use the name found here as
// their type.
const std::map<Gamepad::KeyType, std::string> MessageBuilder::gamepad_key_type_strings = {
    {Gamepad::AXIS_LEFT, "axisleft"},
    {Gamepad::AXIS_RIGHT, "axisright"},
    {Gamepad::LT, "lt"},
    {Gamepad::RT, "rt"}};

std::string MessageBuilder::TypeOnly(const char* type) { return Text(Typed(type)); }

// The name must not be "type", since the value would then replace the message type.
std::string MessageBuilder::TypedValue(const char* type, const char* name,
                                       const std::string& value) {
  Json::Value message = Typed(type);
  message[name] = value;
  return Text(message);
}

// Takes the type as a string and not as a literal because the stick message passes a name looked
// up at run time.
std::string MessageBuilder::PointMessage(const std::string& type, int x, int y) {
  Json::Value message = Typed(type);
  message["x"] = x;
  message["y"] = y;
  return Text(message);
}

// Widening keeps the float's exact value, not its short decimal form: 0.1f becomes about
// 0.10000000149.
std::string MessageBuilder::Scroll(const char* type, float delta) {
  Json::Value message = Typed(type);
  message["delta"] = static_cast<double>(delta);
  return Text(message);
}

// Uses the same type as the plain scroll; only the four extra members tell the receiver that a
// position is given. They are written even when they are zero.
std::string MessageBuilder::ScrollAt(const char* type, float delta, int x, int y, int width,
                                     int height) {
  Json::Value message = Typed(type);
  message["delta"] = static_cast<double>(delta);
  message["x"] = x;
  message["y"] = y;
  message["width"] = width;
  message["height"] = height;
  return Text(message);
}

// An empty media leaves the member out instead of sending an empty string, so a restart carries
// just type and op.
std::string MessageBuilder::GameOp(const char* op, const std::string& media) {
  Json::Value message = Typed("game_op");
  message["op"] = op;
  if (!media.empty()) message["media"] = media;
  return Text(message);
}

// The button is the message type and not a member: the left button pressed gives {"type":
// "mouseleft", "down": true}.
std::string MessageBuilder::BuildMouseKeyMessage(Mouse::MouseKeyType key, bool down) {
  Json::Value message = Typed(NameOf(mouse_key_type_strings, key));
  message["down"] = down;
  return Text(message);
}

std::string MessageBuilder::BuildMouseScrollMessage(float delta) {
  return Scroll("mousescroll", delta);
}

std::string MessageBuilder::BuildMouseScrollMessageEx(float delta, int x, int y, int width,
                                                      int height) {
  return ScrollAt("mousescroll", delta, x, y, width, height);
}

// Differs from the vertical scroll in the type alone; delta keeps its sign in both.
std::string MessageBuilder::BuildMouseHorizontalScrollMessage(float delta) {
  return Scroll("mousehorizontalscroll", delta);
}

std::string MessageBuilder::BuildMouseHorizontalScrollMessageEx(float delta, int x, int y,
                                                                int width, int height) {
  return ScrollAt("mousehorizontalscroll", delta, x, y, width, height);
}

// Same members as the delta move below, but x and y are a position here and an offset there. The
// type is all that separates them, so mixing up the two calls still yields a well-formed message.
std::string MessageBuilder::BuildMouseMoveMessage(int x, int y) {
  return PointMessage("mousemove_v2", x, y);
}

std::string MessageBuilder::BuildMouseDeltaMoveMessage(int x, int y) {
  return PointMessage("mousedeltamove", x, y);
}

std::string MessageBuilder::BuildKeyboardMessage(int key, bool down, int location) {
  Json::Value message = Typed("keyboard");
  message["key"] = key;
  message["down"] = down;
  message["location"] = location;
  return Text(message);
}

std::string MessageBuilder::BuildGamepadKeyMessage(int key, bool down) {
  Json::Value message = Typed("gamepadkey");
  message["key"] = key;
  message["down"] = down;
  return Text(message);
}

// The stick's name becomes the type, as in {"type": "axisleft", "x": 10, "y": -5}. Pass AXIS_LEFT
// or AXIS_RIGHT; LT would give a message of type "lt" with no "down".
std::string MessageBuilder::BuildGamepadStickMessage(Gamepad::KeyType key, int x, int y) {
  return PointMessage(NameOf(gamepad_key_type_strings, key), x, y);
}

// The trigger's value travels as "x", the member that a stick uses for its first axis.
std::string MessageBuilder::BuildGamepadTriggerMessage(Gamepad::KeyType key, int x, bool down) {
  Json::Value message = Typed(NameOf(gamepad_key_type_strings, key));
  message["x"] = x;
  message["down"] = down;
  return Text(message);
}

// Always reports finger 0, so two touches sent through this method at the same time cannot be told
// apart.
std::string MessageBuilder::BuildTouchMessage(float x, float y, int eventType, int width,
                                              int height, int64_t timestamp) {
  Json::Value message = Typed("event_touch");
  message["x"] = static_cast<double>(x);
  message["y"] = static_cast<double>(y);
  message["event_type"] = eventType;
  message["finger_id"] = 0;
  message["width"] = width;
  message["height"] = height;
  // A double holds whole numbers exactly up to 2^53 (9007199254740992), which leaves ample room
  // for a time in milliseconds; larger values would be rounded.
  message["timestamp"] = static_cast<double>(timestamp);
  return Text(message);
}

// Shares the type "event_touch" with the short form and repeats its members. A change to the
// common members has to be made in both methods.
std::string MessageBuilder::BuildTouchMessageEx(float x, float y, int eventType, int fingerId,
                                                int width, int height, int64_t timestamp,
                                                float orientation, float pressure, float size,
                                                float toolMajor, float toolMinor,
                                                float touchMajor, float touchMinor) {
  Json::Value message = Typed("event_touch");
  message["x"] = static_cast<double>(x);
  message["y"] = static_cast<double>(y);
  message["event_type"] = eventType;
  message["finger_id"] = fingerId;
  message["width"] = width;
  message["height"] = height;
  message["timestamp"] = static_cast<double>(timestamp);
  message["orientation"] = static_cast<double>(orientation);
  message["pressure"] = static_cast<double>(pressure);
  message["size"] = static_cast<double>(size);
  message["tool_major"] = static_cast<double>(toolMajor);
  message["tool_minor"] = static_cast<double>(toolMinor);
  message["touch_major"] = static_cast<double>(touchMajor);
  message["touch_minor"] = static_cast<double>(touchMinor);
  return Text(message);
}

// An unlisted style still produces the message, with "style" empty.
std::string MessageBuilder::BuildSetCursorStyleMessage(Mouse::CursorStyle style) {
  return TypedValue("set_pointer_style", "style", NameOf(cursor_style_strings, style));
}

std::string MessageBuilder::BuildCheckCapsLockMessage() { return TypeOnly("capslock_state"); }
std::string MessageBuilder::BuildResetCapsLockMessage() { return TypeOnly("reset_capslock"); }
std::string MessageBuilder::BuildResetKeyboardMessage() { return TypeOnly("keys_clean"); }
std::string MessageBuilder::BuildGamepadConnectMessage() { return TypeOnly("gamepadconnect"); }
std::string MessageBuilder::BuildGamepadDisconnectMessage() {
  return TypeOnly("gamepaddisconnect");
}

// The size is sent as given; zero or negative values are not filtered here, unlike in the video
// profile.
std::string MessageBuilder::BuildSetRemoteDesktopResolutionMessage(int width, int height) {
  Json::Value message = Typed("desktop_res");
  message["width"] = width;
  message["height"] = height;
  return Text(message);
}

std::string MessageBuilder::BuildRestartCloudAppMessage() { return GameOp("restart", ""); }

std::string MessageBuilder::BuildPasteTextMessage(const std::string& content) {
  return TypedValue("paste", "content", content);
}

std::string MessageBuilder::BuildSwitchImeMessage(const std::string& ime) {
  return TypedValue("switch_ime", "ime", ime);
}

std::string MessageBuilder::BuildSwitchCameraMessage(const std::string& status) {
  return TypedValue("switch_camera", "status", status);
}

std::string MessageBuilder::BuildSwitchMicMessage(const std::string& status) {
  return TypedValue("switch_mic", "status", status);
}

std::string MessageBuilder::BuildInputTextMessage(const std::string& content,
                                                  const std::string& mode) {
  Json::Value message = Typed("input_text");
  message["content"] = content;
  message["mode"] = mode;
  return Text(message);
}

std::string MessageBuilder::BuildPauseStreamingMessage(const std::string& media) {
  return GameOp("pause", media);
}

std::string MessageBuilder::BuildResumeStreamingMessage(const std::string& media) {
  return GameOp("resume", media);
}

// Each group of settings is left out when its arguments are unusable, so a caller can change one
// setting and pass 0 for the rest. With fps 30 and zeros elsewhere, only "fps" is added to "type"
// and "res".
std::string MessageBuilder::BuildSetRemoteVideoProfileMessage(int fps, int minBitrate,
                                                              int maxBitrate, int videoWidth,
                                                              int videoHeight) {
  Json::Value message = Typed("res_mode");
  message["res"] = "";
  // The two limits go together or not at all: a minimum of 0 with a maximum of 8000 sends neither.
  // The unit is written only next to them.
  if (minBitrate > 0 && maxBitrate > 0) {
    message["min_bitrate"] = minBitrate;
    message["max_bitrate"] = maxBitrate;
    message["unit"] = "Kbps";
  }
  // Capped at 60, so 120 is sent as 60; zero or less leaves the member out.
  if (fps > 0) message["fps"] = std::min(fps, 60);
  // One side may be 0 but not both, and neither may be negative: 1280 by 0 is sent, 0 by 0 and -1
  // by 720 are not.
  if (videoWidth >= 0 && videoHeight >= 0 && (videoWidth > 0 || videoHeight > 0)) {
    message["video_width"] = videoWidth;
    message["video_height"] = videoHeight;
  }
  return Text(message);
}

std::string MessageBuilder::BuildCreateUdpTrans(const std::string& label, int destPort) {
  Json::Value message = Typed("udp_trans");
  message["label"] = label;
  message["dest_port"] = destPort;
  return Text(message);
}

std::string MessageBuilder::BuildStreamingRequestMessage(const std::string& instanceId, bool open,
                                                         const std::string& level) {
  Json::Value message = Typed("streaming_request");
  message["user"] = instanceId;
  // Indexing the missing "data" member creates it, and the second index turns it into an object.
  message["data"]["status"] = open ? "open" : "close";
  message["data"]["level"] = level;
  return Text(message);
}

// Carries seq, the member by which ReadAck recognises an answer on the ack channel.
std::string MessageBuilder::BuildMultiStreamingRequestMessage(
    const std::vector<StreamingRequestItem>& items, uint32_t seq) {
  Json::Value message = Typed("multi_streaming_request");
  message["seq"] = seq;
  // Made an array up front, so that an empty item list is sent as [] and not as null.
  Json::Value data(Json::arrayValue);
  for (const auto& item : items) {
    Json::Value entry(Json::objectValue);
    entry["user"] = item.instanceId;
    entry["ssrc"] = item.ssrc;
    entry["status"] = item.status;
    data.append(entry);
  }
  message["data"] = data;
  return Text(message);
}

// The text is stored as a JSON string. If it is JSON itself, its quotes are escaped and the
// receiver has to parse it a second time.
std::string MessageBuilder::BuildTransMessage(const std::string& packageName,
                                              const std::string& text) {
  Json::Value message = Typed("trans_message");
  message["data"]["package_name"] = packageName;
  message["data"]["msg"] = text;
  return Text(message);
}

std::string MessageBuilder::BuildSetMasterMessage(const std::string& instanceId, bool on) {
  Json::Value message = Typed("set_master");
  message["user"] = instanceId;
  message["data"]["status"] = on ? "on" : "off";
  return Text(message);
}

// The value is embedded unchanged, whatever its kind, so its layout is the caller's duty.
std::string MessageBuilder::BuildJoinMessage(const Json::Value& instancesInfo) {
  Json::Value message = Typed("join");
  message["data"]["instances_info"] = instancesInfo;
  return Text(message);
}

std::string MessageBuilder::BuildSetSyncListMessage(const std::vector<std::string>& instanceIds,
                                                    int count) {
  Json::Value message = Typed("set_sync_list");
  Json::Value list(Json::arrayValue);
  // Count is an upper limit: with three ids, 2 sends the first two and 5 sends all three. The sign
  // is tested before the cast, because -1 as size_t would be huge and let every id through; zero
  // or less gives an empty list.
  const size_t limit = count > 0 ? std::min(instanceIds.size(), static_cast<size_t>(count)) : 0;
  for (size_t i = 0; i < limit; ++i) list.append(instanceIds[i]);
  message["data"]["user_list"] = list;
  return Text(message);
}

// Most measurements arrive as ready-made strings and stay strings in the JSON; rtt, the input
// delay and the two 64-bit times are sent as numbers.
std::string MessageBuilder::BuildHeartBeatMessage(
    int64_t timestamp, const std::string& fps, int rtt, const std::string& delay,
    const std::string& cpu, int64_t loadCostTime, const std::string& bitrate,
    const std::string& packetLost, const std::string& packetReceived, const std::string& nack,
    const std::string& gpu, int inputDelay) {
  static constexpr int kRttDetectSpan = 300;
  Json::Value message(Json::objectValue);
  message["timestamp"] = Json::Int64(timestamp);
  message["fps"] = fps;
  message["rtt"] = rtt;
  message["delay"] = delay;
  message["cpu"] = cpu;
  message["load_cost_time"] = Json::Int64(loadCostTime);
  message["bitrate"] = bitrate;
  message["packet_lost"] = packetLost;
  message["packet_received"] = packetReceived;
  message["nack"] = nack;
  message["gpu"] = gpu;
  message["input_delay"] = inputDelay;
  // Base plus "s" equals the timestamp again: 1000 gives a base of 700 and a span of 300. Both
  // members use the one constant, so they cannot drift apart.
  message["rtt_detect"]["base"] = Json::Int64(timestamp - kRttDetectSpan);
  message["rtt_detect"]["id"] = "cli";
  message["rtt_detect"]["s"] = kRttDetectSpan;
  return Text(message);
}

}  // namespace velksdk
