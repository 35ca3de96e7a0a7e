/*
 * Builds the headers and JSON body of the first-frame event; sending them is the caller's part.
 * The outcome's success flag picks the event name, while the reason text is copied as given.
 */
#include "batch/FirstFrameTrafficEvent.h"

#include "core/engine/ConfigUtil.h"
#include "core/engine/utils.h"

#include <json/value.h>

namespace corvane::first_frame_event {

std::vector<std::string> headers(const std::string& token) {
  return {"Content-Type: application/json; charset=utf-8", "Authorization:" + token};
}

std::string body(const Outcome& outcome) {
  Json::Value params(Json::objectValue);
  params["report_reason"] = outcome.reason;
  // The cast names jsoncpp's 64-bit type, so large millisecond values keep their full range.
  params["cost_time_ms"] = Json::Int64(outcome.costMs);
  params["first_frame_timeout_ms"] = kTimeoutMs;
  Json::Value event(Json::objectValue);
  event["clientId"] = "rtc_pc";
  event["padCode"] = outcome.padCode;
  event["versionName"] = ConfigUtil::instance()->get_version_name();
  event["versionCode"] = ConfigUtil::instance()->get_version_code();
  event["eventName"] = outcome.success ? "rtc_pc_success" : "rtc_pc_fail";
  event["eventTime"] = Json::Int64(outcome.eventTimeMs);
  // Nested as a JSON object, not as a string holding JSON, despite the key's name.
  event["eventParamJson"] = params;
  Json::Value events(Json::arrayValue);
  events.append(event);
  return utils::toJsonString(events);
}

}  // namespace corvane::first_frame_event
