/*
 * Turns Base64 text holding a JSON object into a ServerSession, in three steps that call each
 * other: decoding, reading the JSON, and copying the fields. A step that fails logs its reason and
 * yields false with an empty session. Only a non-empty sdp is required; other values that are
 * missing or of the wrong type do not fail the parse.
 */
#include "utils/server_session.h"

#include "logger/log_utils.h"
#include "utils/base64_utils.h"
#include "utils/json_reader.h"
#include "utils/string_util.h"

namespace velksdk {
namespace {

constexpr const char* kTag = "ServerSession";

// Reads without converting: a number under this name gives an empty string, just like a missing
// member. The value must be an object or null, since find throws on other types, so callers check
// first.
std::string StringField(const Json::Value& object, const char* name) {
  const Json::Value* member = object.find(name, name + std::char_traits<char>::length(name));
  return member && member->isString() ? member->asString() : std::string();
}

ServerSession::Result Failure() { return {false, ServerSession{}}; }

}  // namespace

int64_t ServerSession::GetInt64Field(const Json::Value& object, const char* name) {
  if (!object.isObject()) return 0;
  const Json::Value* member = object.find(name, name + std::char_traits<char>::length(name));
  // Filters what asInt64 would throw on. 5 and 5.0 both pass, while the text "5" or
  // 9223372036854775808, one past the largest int64, gives 0. A caller cannot tell that 0 from a
  // real one.
  if (!member || !member->isIntegral() || !member->isInt64()) return 0;
  return member->asInt64();
}

ServerSession::Result ServerSession::Parse(const std::string& encoded) {
  if (encoded.empty()) {
    LogUtils::e(kTag, "Parse: encoded_session is empty");
    return Failure();
  }
  std::string json = Base64Utils::Base64Decode(encoded);
  // Catches only text without a single whole byte, such as one that starts with a character
  // outside the alphabet. Damage further on merely shortens the result and is left for the JSON
  // step to detect.
  if (json.empty()) {
    LogUtils::e(kTag, "Parse: Base64Decode failed");
    return Failure();
  }
  return ParseFromJson(json);
}

ServerSession::Result ServerSession::ParseFromJson(const std::string& json) {
  if (json.empty()) {
    LogUtils::e(kTag, "ParseFromJson: json_string is empty");
    return Failure();
  }
  Json::Value root;
  std::string errors;
  if (!JsonReader::Parse(json, &root, &errors)) {
    LogUtils::e(kTag, "ParseFromJson: JSON parse failed: " + errors);
    return Failure();
  }
  Result result = ParseFromJsonValue(root);
  if (!result.first) return Failure();
  // Stored here because the next step sees the parsed tree and not the text it came from.
  result.second.decoded_json = json;
  return result;
}

ServerSession::Result ServerSession::ParseFromJsonValue(const Json::Value& value) {
  // The object test has to come first: it keeps StringField from being called on an array or a
  // plain value.
  if (!value.isObject() || StringField(value, "sdp").empty()) {
    LogUtils::e(kTag, "ParseFromJsonValue: sdp field is missing or empty");
    return Failure();
  }
  ServerSession s;
  s.sdp = StringField(value, "sdp");
  s.server_ip = StringField(value, "server_ip");
  s.source_server_ip = StringField(value, "source_server_ip");
  s.server_version = StringField(value, "server_version");
  s.user_id = StringField(value, "user_id");
  s.game_id = StringField(value, "game_id");
  s.region = StringField(value, "region");
  s.zone = StringField(value, "zone");
  s.request_id = StringField(value, "request_id");
  s.instance_type = StringField(value, "instance_type");
  s.host_user_id = StringField(value, "host_user_id");
  s.user_distance_km = StringField(value, "user_distance_km");
  s.app_id = GetInt64Field(value, "app_id");
  s.user_ip = StringField(value, "user_ip");
  s.metric_key = StringField(value, "metric_key");
  const Json::Value* screen = value.find("screen_config", "screen_config" + 13);
  // Kept as JSON text written anew from the tree, so spacing may differ from the input. A value
  // that is not an object is ignored.
  if (screen && screen->isObject()) s.screen_config = StringUtil::ToJsonString(*screen);
  const Json::Value* proxy = value.find("proxy", "proxy" + 5);
  // The proxy block is optional; without it the three fields keep their initial values.
  if (proxy && proxy->isObject()) {
    s.edge = StringField(*proxy, "edge");
    s.uploader = StringField(*proxy, "uploader");
    s.proxy_delay = GetInt64Field(*proxy, "proxy_delay");
  }
  LogUtils::d(kTag, "ParseFromJsonValue: Successfully parsed ServerSession");
  return {true, std::move(s)};
}

}  // namespace velksdk
