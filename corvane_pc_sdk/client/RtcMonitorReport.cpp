/*
 * Builds the first-frame report as JSON and attaches details to it. makeReport creates the base
 * object, and the attach functions then set its embeddedJson member, which holds a JSON document
 * as text and not as a nested object. A later attach overwrites an earlier one.
 */
#include "client/RtcMonitorReport.h"

#include "core/engine/JsonRead.h"

#include <json/writer.h>

#include <sstream>

namespace corvane::rtcmonitor {
namespace {

constexpr JsonReadRules kStrict{kJsonMaxDepth, true};

std::string compactWithoutLineFeed(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

}  // namespace

Json::Value makeReport(const std::string& padCode, int streamType, int64_t joinRoomTimeMs, int64_t judgeTimeMs,
                       int result) {
  Json::Value report(Json::objectValue);
  report["eventKey"] = "FirstFrame";
  report["padCode"] = padCode;
  report["streamType"] = streamType;
  report["sdkTerminal"] = "pc";
  report["joinRoomTime"] = static_cast<Json::Int64>(joinRoomTimeMs);
  report["judgeTime"] = static_cast<Json::Int64>(judgeTimeMs);
  report["result"] = result;
  return report;
}

// The detail is stored as received, not written out again. On false the report is unchanged.
bool attachRtcMonitorData(Json::Value& report, const std::string& detail) {
  if (detail.empty()) return false;
  Json::Value parsed;
  if (!parseJson(detail, parsed, kStrict) || !parsed.isObject()) return false;
  report["embeddedJson"] = detail;
  return true;
}

// Text that is not a JSON object is wrapped: closed becomes {"message":"closed"}. Only an empty
// detail returns false.
bool attachRtcMonitorClosedData(Json::Value& report, const std::string& detail) {
  if (detail.empty()) return false;
  if (attachRtcMonitorData(report, detail)) return true;
  Json::Value wrapped(Json::objectValue);
  wrapped["message"] = detail;
  report["embeddedJson"] = compactWithoutLineFeed(wrapped);
  return true;
}

// Acts only on type 4 reports with result 0. Other members of diag are kept. Code 7 with an empty
// detail gives reason "error", errorCode "7" and the message "RTC connection failed".
void attachVornRtcMonitorFailure(Json::Value& report, bool timedOut, int code, const std::string& detail,
                                 Json::Value diag) {
  if (report["streamType"].asInt() != 4 || report["result"].asInt() != 0) return;
  if (!diag.isObject()) diag = Json::Value(Json::objectValue);
  diag["reason"] = timedOut ? "timeout" : "error";
  diag["errorCode"] = timedOut ? std::string("FIRST_FRAME_TIMEOUT") : std::to_string(code);
  diag["message"] = timedOut ? std::string("No first frame within 5 seconds")
                             : (detail.empty() ? std::string("RTC connection failed") : detail);
  report["embeddedJson"] = compactWithoutLineFeed(diag);
}

// Only an object with both request_id and message as strings is unwrapped; other text comes back
// unchanged.
std::string rtcMonitorClosedMessage(const std::string& text) {
  Json::Value parsed;
  if (!parseJson(text, parsed, kStrict) || !parsed.isObject()) return text;
  if (!parsed["request_id"].isString() || !parsed["message"].isString()) return text;
  return parsed["message"].asString();
}

}  // namespace corvane::rtcmonitor
