/*
 * Turns messages pushed by the server into session events and internal actions. OnPushMessage
 * posts a copy of each message, and HandlePushMessage then routes it by label to a handler that
 * checks the members it needs. In multi-stream sessions a message with an instance id also takes a
 * per-instance path, which reports to the observer together with that id. Both paths look up event
 * types in the same two tables, so a new entry takes effect in both.
 */
#include <map>

#include <json/value.h>

#include "core/session/session_core.h"
#include "logger/log_utils.h"
#include "utils/string_util.h"

namespace velksdk {

namespace {

const std::map<std::string, Session::Event>& ServerMessageEvents() {
  // Built once on the first call and never changed afterwards, so later lookups need no lock.
  static const std::map<std::string, Session::Event> table = {
      {"screen_config_change", Session::SCREEN_CONFIG_CHANGE},
      {"hit_input", Session::HIT_INPUT},
      {"ime", Session::IME_STATUS_CHANGE},
      {"archive_load_status", Session::ARCHIVE_LOAD_STATUS},
      {"archive_save_status", Session::ARCHIVE_SAVE_STATUS},
      {"game_start_complete", Session::GAME_START_COMPLETE},
      {"client_input_status_changed", Session::INPUT_STATUS_CHANGED},
      {"camera_status", Session::CAMERA_STATUS},
  };
  return table;
}

const std::map<std::string, Session::Event>& CloudDeviceEvents() {
  static const std::map<std::string, Session::Event> table = {
      {"streaming_request", Session::REQUEST_STREAMING_STATUS},
      {"trans_message", Session::TRANSMISSION_MESSAGE},
      {"system_usage", Session::SYSTEM_USAGE},
      {"clipboard_event", Session::CLIPBOARD_EVENT},
      {"notification_event", Session::NOTIFICATION_EVENT},
      {"token_expired", Session::TOKEN_EXPIRED},
  };
  return table;
}

std::string TypeOf(const Json::Value& message) {
  // isObject() must come first, because jsoncpp does not allow a lookup by name on a value such as
  // a number or an array. A missing or non-string type gives an empty string, which matches no
  // table entry.
  return message.isObject() && message["type"].isString() ? message["type"].asString() : std::string();
}

std::string DataText(const Json::Value& message) {
  return StringUtil::ToJsonString(message.isObject() ? message["data"] : Json::Value());
}

// Messages carry tokens, clipboard text and cursor bitmaps: logs show their
// label, type and size only.
std::string Describe(const std::string& label, const Json::Value& message) {
  return "label=" + label + " type=" + TypeOf(message) +
         " size=" + std::to_string(StringUtil::ToJsonString(message).size());
}

}  // namespace

void SessionCore::OnPushMessage(const std::string& label, Json::Value& message,
                                const std::string& instanceId) {
  // The posted task runs after this call has returned, so it needs its own copy instead of the
  // caller's reference.
  Json::Value copy = message;
  Post("OnPushMessage", [this, label, copy, instanceId] { HandlePushMessage(label, copy, instanceId); });
}

void SessionCore::HandlePushMessage(const std::string& label, const Json::Value& message,
                                    const std::string& instanceId) {
  // Checked when the task runs, not when it was posted, so messages still queued at the moment of
  // closing are dropped here.
  if (state_ == CLOSED) {
    LogUtils::w(log_tag_, "handlePushMessage() mState=CLOSED. label=" + label);
    return;
  }
  // Stands before the object check, so km messages of any shape are dropped without an error in
  // the log.
  if (label == "km") return;
  if (!message.isObject()) {
    LogUtils::e(log_tag_, "push message is not an object, " + Describe(label, message));
    return;
  }
  // jsoncpp accessors can throw on unexpected values. Catching here limits the damage to the one
  // message instead of letting the exception leave the posted task.
  try {
    if (AccessType() == MULTI_STREAM && !instanceId.empty()) {
      // The first non-empty id seen becomes the lead instance. If messages arrive from "a", "b"
      // and "a", both from "a" take the session path and the per-instance path, while the one from
      // "b" takes only the latter. A message without an id skips this block and takes the session
      // path alone.
      if (first_instance_id_.empty()) {
        first_instance_id_ = instanceId;
        LogUtils::d(log_tag_, "handlePushMessage - Set first instance_id: " + instanceId);
      }
      if (instanceId == first_instance_id_) HandlePushMessageFirst(label, message);
      HandlePushMessagePerInstance(label, message, instanceId);
      return;
    }
    HandlePushMessageFirst(label, message);
  } catch (const std::exception& error) {
    LogUtils::e(log_tag_, std::string("Caught exception: ") + error.what() + ", " + Describe(label, message));
  }
}

void SessionCore::HandlePushMessageFirst(const std::string& label, const Json::Value& message) {
  LogUtils::t(log_tag_, "handlePushMessageFirst - " + Describe(label, message));
  // In multi-stream sessions svr messages reach the observer through HandlePushMessagePerInstance
  // instead, so handling them here would raise the same event twice for the lead instance. ack and
  // cd have no per-instance handling and end here.
  if (AccessType() == MULTI_STREAM && (label == "ack" || label == "cd" || label == "svr")) return;
  if (label == "hb") {
    OnReceiveHbMsg(message);
  } else if (label == "ack") {
    OnReceiveAckMsg(message);
  } else if (label == "cd") {
    OnReceiveCdMsg(message);
  } else if (label == "svr") {
    OnReceiveSvrMsg(message);
  } else if (label == "cloud_device") {
    OnReceiveCloudDeviceMsg(message);
  } else {
    LogUtils::w(log_tag_, "handlePushMessageFirst() unknown " + Describe(label, message));
  }
}

void SessionCore::HandlePushMessagePerInstance(const std::string& label, const Json::Value& message,
                                               const std::string& instanceId) {
  // Only these two labels have an event table; heartbeats and the rest concern the session as a
  // whole.
  if (label != "svr" && label != "cloud_device") return;
  LogUtils::t(log_tag_, "handlePushMessagePerInstance - instance_id: " + instanceId + ", " +
                            Describe(label, message));
  const auto& table = label == "svr" ? ServerMessageEvents() : CloudDeviceEvents();
  const std::string type = TypeOf(message);
  auto it = table.find(type);
  if (it == table.end()) {
    if (label == "svr" && type != "metric_sig_key")
      LogUtils::d(log_tag_, "handleInstanceServerMessage - unknown type: " + type);
    return;
  }
  TriggerInstanceEvent(instanceId, it->second, DataText(message));
}

void SessionCore::TriggerInstanceEvent(const std::string& instanceId, Session::Event event,
                                       const std::string& data) {
  std::shared_ptr<Session::Observer> observer;
  {
    std::lock_guard<std::mutex> lock(observer_mutex_);
    // The pointer is copied under the lock and called after its release, so a callback may replace
    // the observer without deadlock, and the copy keeps the old one alive until the call ends.
    observer = observer_;
  }
  // Both text pointers are valid only during the call; an observer that needs the text later must
  // copy it.
  if (observer) observer->onInstanceEvent(instanceId.c_str(), event, data.c_str());
}

void SessionCore::OnReceiveHbMsg(const Json::Value& message) {
  // Order matters: a message with a valid timestamp counts as a heartbeat response, and a code in
  // it is then not looked at. Only when the first handler returns false is the message tried as a
  // disconnect notice.
  if (HandleHeartBeatResponse(message) || HandleDisconnectResponse(message)) return;
  LogUtils::d(log_tag_, "onReceiveHbMsg() not handle. " + Describe("hb", message));
}

bool SessionCore::HandleHeartBeatResponse(const Json::Value& message) {
  if (!message.isMember("timestamp")) return false;
  if (!message["timestamp"].isIntegral()) {
    LogUtils::e(log_tag_, "heartbeat response with a timestamp that is not an integer");
    return false;
  }
  const int64_t sent = message["timestamp"].asInt64();
  // The cost is the local wall clock minus the timestamp in the message: 10080 now against 10000
  // in the message gives 80 ms. A zero or negative timestamp is not measured, yet the message
  // still counts as handled.
  if (sent > 0 && perf_collector_) perf_collector_->SetHbCost(WallNowMs() - sent);
  if (!message.isMember("token")) return true;
  if (!message["token"].isString()) return false;
  const std::string token = message["token"].asString();
  // The token is replaced only when it differs, so the log line marks real changes and not each
  // heartbeat.
  if (token != heartbeat_token_) {
    heartbeat_token_ = token;
    LogUtils::d(log_tag_, "HandleHeartBeatResponse: token updated");
  }
  return true;
}

bool SessionCore::HandleDisconnectResponse(const Json::Value& message) {
  if (!message.isMember("code")) return false;
  // The message text is optional but must be a string when present. If it is absent, asString() on
  // the null value below gives an empty text.
  if (!message["code"].isInt() || (message.isMember("message") && !message["message"].isString())) {
    LogUtils::e(log_tag_, "disconnect notice with members of the wrong kind");
    return false;
  }
  const int code = message["code"].asInt();
  const std::string text = message["message"].asString();
  LogUtils::w(log_tag_, "HandleDisconnectResponse: code=" + std::to_string(code) + " message=" + text);
  // A negative code is logged but left unhandled and does not stop the session; zero and above do.
  if (code < 0) return false;
  Stop("server disconnected: code=" + std::to_string(code) + " message=" + text);
  return true;
}

void SessionCore::OnReceiveAckMsg(const Json::Value& message) {
  const std::string type = TypeOf(message);
  // millisecond is only checked for its kind, its value is not used. Any state string other than
  // "showing" is reported as a hidden cursor.
  if (type == "cursor_state" && message["state"].isString() &&
      (!message.isMember("millisecond") || message["millisecond"].isIntegral())) {
    Json::Value data(Json::objectValue);
    data["cursor_show_state"] = message["state"].asString() == "showing";
    TriggerEvent(Session::CURSOR_STATE_CHANGE, StringUtil::ToJsonString(data), true);
  } else if (type == "capslock_state" && message["state"].isString()) {
    Json::Value data(Json::objectValue);
    data["state"] = message["state"].asString();
    TriggerEvent(Session::KEYBOARD_CAPSLOCK, StringUtil::ToJsonString(data), true);
  } else {
    LogUtils::w(log_tag_, "onReceiveAckOrCgMsg() not handle. " + Describe("ack", message));
  }
}

void SessionCore::OnReceiveCdMsg(const Json::Value& message) {
  if (!message["data_type"].isString() || message["data_type"].asString() != "mouse") return;
  if (!message["data_key"].isString() || (message.isMember("data") && !message["data"].isString()) ||
      !message["hotspotx"].isIntegral() || !message["hotspoty"].isIntegral()) {
    LogUtils::e(log_tag_, "cursor image message with members of the wrong kind");
    return;
  }
  const std::string key = message["data_key"].asString();
  const std::string hotspot = std::to_string(message["hotspotx"].asInt()) + "," +
                              std::to_string(message["hotspoty"].asInt());
  // Answers on the cd channel with the image's key: type 0 after an image was received and cached,
  // type 1 when the key is not in the cache.
  auto reply = [&](int type) {
    if (!datachannel_mgr_) return;
    Json::Value answer(Json::objectValue);
    answer["data_type"] = "mouse";
    answer["type"] = type;
    answer["data_key"] = key;
    datachannel_mgr_->SendToChannel("cd", StringUtil::ToJsonString(answer));
  };
  // An empty or missing data member means that the image should come from the cache. For example,
  // key "k1" with data is cached and answered with 0; "k1" later without data is read from the
  // cache and gets no answer; an uncached "k2" without data is answered with 1 and raises no
  // event.
  std::string image = message["data"].asString();
  if (!image.empty()) {
    cursor_image_cache_.Put(key, image);
    reply(0);
  } else {
    image = cursor_image_cache_.Get(key);
    if (image.empty()) {
      LogUtils::w(log_tag_, "onReceiveCdMsg() img(" + hotspot + ") miss cache");
      reply(1);
      return;
    }
  }
  Json::Value data(Json::objectValue);
  data["cursor_bitmap"] = image;
  data["hot_spot_x"] = message["hotspotx"].asInt();
  data["hot_spot_y"] = message["hotspoty"].asInt();
  TriggerEvent(Session::CURSOR_IMAGE_INFO, StringUtil::ToJsonString(data), true);
}

void SessionCore::OnReceiveSvrMsg(const Json::Value& message) {
  const std::string type = TypeOf(message);
  // Skipped on purpose before the lookup, so this type does not show up as unhandled in the log.
  if (type == "metric_sig_key") return;
  auto it = ServerMessageEvents().find(type);
  if (it == ServerMessageEvents().end()) {
    LogUtils::d(log_tag_, "OnReceiveSvrMsg unhandled " + Describe("svr", message));
    return;
  }
  TriggerEvent(it->second, DataText(message), true);
}

void SessionCore::OnReceiveCloudDeviceMsg(const Json::Value& message) {
  const std::string type = TypeOf(message);
  auto it = CloudDeviceEvents().find(type);
  if (it != CloudDeviceEvents().end()) {
    TriggerEvent(it->second, DataText(message), true);
    return;
  }
  // Consumed by the session itself and not passed on as an event.
  if (type == "multi_streaming_request") {
    HandleSwitchAnswer(message);
    return;
  }
  // Unlike unknown svr types, which are dropped, unknown types here are passed on whole, so the
  // receiver still sees the type beside the data.
  TriggerEvent(Session::SERVER_MESSAGE, StringUtil::ToJsonString(message), true);
}

}  // namespace velksdk
