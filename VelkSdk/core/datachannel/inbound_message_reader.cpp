/*
 * Turns one inbound channel text into an InboundMessage that says whether to drop it, push it on
 * or match it to a request. Read parses the text, checks the shape of the members it uses, filters
 * and logs, then hands the ack channel to ReadAck, which alone can produce MatchAck. A result
 * starts as Drop, so an early return discards the message. Nothing is kept between calls.
 */
#include "core/datachannel/inbound_message_reader.h"

#include "logger/log_utils.h"
#include "utils/json_reader.h"

namespace velksdk {

namespace {

std::string Size(const std::string& text) { return std::to_string(text.size()) + " bytes"; }

// An absent member passes but an explicit null does not: {} is accepted for "type", {"type": null}
// is refused.
bool IsStringIfPresent(const Json::Value& json, const char* name) {
  return !json.isMember(name) || json[name].isString();
}

}  // namespace

// Scalars do not count as empty: 0, false and "" all give false.
bool InboundMessageReader::IsEmptyData(const Json::Value& data) {
  return data.isNull() || ((data.isObject() || data.isArray()) && data.empty());
}

// Searches depth first and stops at the first match. Names must match exactly: {"a": [{"token":
// 1}]} gives true, {"tokens": 1} gives false.
bool InboundMessageReader::HoldsSecret(const Json::Value& value) {
  if (value.isObject()) {
    for (const auto& name : value.getMemberNames()) {
      if (name == "metric_sig_key" || name == "token") return true;
      if (HoldsSecret(value[name])) return true;
    }
  } else if (value.isArray()) {
    for (const auto& element : value) {
      if (HoldsSecret(element)) return true;
    }
  }
  return false;
}

// The value must be the one parsed from this text, since the search runs on the value while the
// result is built from the text.
std::string InboundMessageReader::Loggable(const Json::Value& value, const std::string& text) {
  return HoldsSecret(value) ? "<withheld, " + Size(text) + ">" : text;
}

bool InboundMessageReader::ShouldFilterMessage(const std::string& label, const Json::Value& json,
                                               const std::string& logTag) {
  // All three members must be present; a km message with only a width and a height goes on as a
  // push.
  if (label == "km" && json.isMember("screen_width") && json.isMember("screen_height") &&
      json.isMember("orientation")) {
    LogUtils::t(logTag, "Filtered screen info message on km channel");
    return true;
  }
  return false;
}

InboundMessage InboundMessageReader::Read(const std::string& label, const std::string& text,
                                          const std::string& logTag) {
  InboundMessage result;
  Json::Value json;
  if (!JsonReader::Parse(text, &json)) {
    // The raw text may be a cut-off message that carries a token: size only.
    LogUtils::e(logTag, "Failed to parse message as JSON on channel " + label + ": " + Size(text));
    return result;
  }
  // The isMember calls below need an object; on a number or an array the JSON library would raise.
  if (!json.isObject()) {
    LogUtils::w(logTag, "Dropped message on channel " + label + ": not a JSON object, " +
                            Size(text));
    return result;
  }
  // Must come before the asString calls below, which raise on an object or an array.
  if (!IsStringIfPresent(json, "user") || !IsStringIfPresent(json, "type")) {
    LogUtils::w(logTag, "Dropped message on channel " + label +
                            ": \"user\" or \"type\" is not a string, " + Size(text));
    return result;
  }
  if (ShouldFilterMessage(label, json, logTag)) return result;

  const std::string type = json.get("type", "").asString();
  const bool cloudDevice = label == "cloud_device";
  const bool groupControl = cloudDevice && (type == "set_master" || type == "set_sync_list" ||
                                            type == "multi_streaming_request");
  // The rest of cloud_device is app messages and what the cloud adds: type and size only.
  const std::string loggable = cloudDevice && !groupControl
                                   ? "<type " + (type.empty() ? "?" : type) + ", " + Size(text) + ">"
                                   : Loggable(json, text);
  const std::string traceLine = "Received text message on channel " + label + ": " + loggable;
  LogUtils::t(logTag, traceLine);
  if (groupControl) result.reportLine = traceLine;

  const std::string instanceId = json.isMember("user") ? json["user"].asString() : std::string();
  if (label != "ack") {
    result.action = InboundMessage::Action::Push;
    result.message = json;
    result.instanceId = instanceId;
    return result;
  }
  return ReadAck(json, instanceId, loggable, logTag);
}

// Without seq there is no request to match, so the whole message becomes a push. With seq, only
// the data member is passed on.
InboundMessage InboundMessageReader::ReadAck(const Json::Value& json,
                                             const std::string& instanceId,
                                             const std::string& loggable,
                                             const std::string& logTag) {
  InboundMessage result;
  result.instanceId = instanceId;
  if (!json.isMember("seq")) {
    LogUtils::t(logTag, "Processing as push message without seq, instance_id: " + instanceId);
    result.action = InboundMessage::Action::Push;
    result.message = json;
    return result;
  }
  const Json::Value& seq = json["seq"];
  // 5 and 5.0 pass; 5.5, "5" and numbers beyond int64 are dropped, so asInt64 below cannot raise.
  if (!seq.isInt64() || !seq.isIntegral()) {
    LogUtils::w(logTag, "Dropped message on channel ack: \"seq\" is not an integer");
    return result;
  }
  if (!json.isMember("data")) {
    LogUtils::e(logTag,
                "Invalid ack response message format, missing data field, message: " + loggable);
    return result;
  }
  Json::Value data = json["data"];
  // The data may itself be JSON text in a string. Such a string is parsed once more, so the
  // receiver gets the object and not its text.
  if (data.isString()) {
    const std::string inner = data.asString();
    Json::Value parsed;
    if (!JsonReader::Parse(inner, &parsed)) {
      LogUtils::e(logTag, "Failed to parse data string as JSON: " + Size(inner));
      return result;
    }
    LogUtils::t(logTag, "Parsed data string as JSON");
    data = parsed;
  }
  // Set last, so that every failed check above returns Drop.
  result.action = InboundMessage::Action::MatchAck;
  result.seq = seq.asInt64();
  result.message = data;
  return result;
}

}  // namespace velksdk
