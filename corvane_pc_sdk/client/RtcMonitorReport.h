#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

namespace corvane {

// The one report per attempt to the traffic-information endpoint: whether the
// first frame came, when the token reply arrived and when that was judged.
namespace rtcmonitor {

constexpr const char* kPath = "/traffic-info/open/traffic/rtcMonitor";

Json::Value makeReport(const std::string& padCode, int streamType, int64_t joinRoomTimeMs, int64_t judgeTimeMs,
                       int result);

// Puts the detail text itself into embeddedJson when it is a JSON object.
bool attachRtcMonitorData(Json::Value& report, const std::string& detail);
// A JSON object as above, any other non-empty text as {"message": text}.
bool attachRtcMonitorClosedData(Json::Value& report, const std::string& detail);
// The failure facts of a Vorn attempt added to the leg's signalling facts.
void attachVornRtcMonitorFailure(Json::Value& report, bool timedOut, int code, const std::string& detail,
                                 Json::Value diag);
// The message of a Velk close detail {"request_id", "message"}, else the text.
std::string rtcMonitorClosedMessage(const std::string& text);

}  // namespace rtcmonitor
}  // namespace corvane
