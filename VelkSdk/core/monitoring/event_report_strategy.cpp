/*
 * Completes cg_client_event records with a fixed selection of the common parameters, so a
 * parameter added elsewhere stays out of events until its key is listed in AdmittedKeys.
 */
#include "core/monitoring/event_report_strategy.h"

#include <set>

#include "core/monitoring/report_keys.h"

namespace velksdk {
namespace {

const std::set<std::string>& AdmittedKeys() {
  static const std::set<std::string> keys = {
      report::key::DEVICE_ID,  report::key::APP_ID,      report::key::USER_ID,     report::key::SERVER_IP,
      report::key::SERVER_VERSION, report::key::HOST_NAME, report::key::REQUEST_ID, report::key::PLATFORM,
      report::key::OS_VERSION, report::key::VERSION,     report::key::HARDWARE,    report::key::HARDWARE_RAM,
      report::key::EDGE,       report::key::UPLOADER,    report::key::STREAM_TYPE, report::key::PRODUCT_ID};
  return keys;
}

}  // namespace

EventReportStrategy::EventReportStrategy(const CommonParams& params, WallClockMs clock)
    : ReportStrategyBase("cg_client_event", params, std::move(clock)) {}

// Common parameters overwrite the record's own fields here, unlike in DataReportStrategy. The
// three device fields are written last and replace whatever the record held under those keys.
void EventReportStrategy::AddCommonParams(Json::Value& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [key, value] : params_) {
    if (!AdmittedKeys().count(key)) continue;
    // The parameter stored under VERSION goes out under SDK_VERSION; the other admitted keys keep
    // their names.
    record[key == report::key::VERSION ? report::key::SDK_VERSION : key] = value;
  }
  record[report::key::BRAND] = "";
  record[report::key::MODEL] = "";
  record[report::key::IMEI] = "";
}

}  // namespace velksdk
