/*
 * Declares how a session gathers the fields common to its reports and passes data, log and event
 * records on, with one strategy object per kind. An access request sees it through
 * AccessReportSink alone, so the network layer needs no knowledge of this one. The scheduler is
 * held by reference and has to outlive the manager.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <json/value.h>

#include "core/connection/session_component_base.h"
#include "core/monitoring/data_report_strategy.h"
#include "core/monitoring/event_report_strategy.h"
#include "core/monitoring/log_report_strategy.h"
#include "core/network/access_report_sink.h"

namespace velksdk {

class GlobalReportScheduler;

// The reports of one session: its common fields and the three record kinds,
// handed to the process-wide scheduler. Any thread may call it.
class VelkReportManager : public SessionComponentBase, public AccessReportSink {
 public:
  explicit VelkReportManager(const std::string& sessionId);
  // For tests: another scheduler and clock.
  VelkReportManager(const std::string& sessionId, GlobalReportScheduler& scheduler, WallClockMs clock);
  ~VelkReportManager() override;

  void AddCommonParam(const std::string& key, const std::string& value) override;
  // Without this overload a string literal would pick the bool one: pointer to bool is a standard
  // conversion and ranks above the user-defined conversion to std::string.
  void AddCommonParam(const std::string& key, const char* value);
  void AddCommonParam(const std::string& key, int value);
  void AddCommonParam(const std::string& key, int64_t value);
  void AddCommonParam(const std::string& key, double value);
  void AddCommonParam(const std::string& key, bool value);

  // Takes a non-const reference, so the caller's record may be changed by the call.
  bool AddDataRecord(Json::Value& record);
  bool AddDataRecord(const std::string& key, int value);
  bool AddEventRecord(Json::Value& record);
  void ReportLog(const std::string& line);
  void ReportCustomEvent(const std::string& eventCode, const std::string& eventResultCode,
                         const std::string& eventResultMsg, int64_t eventTime, double consumeTime,
                         const std::string& s1, int i1) override;
  void ReportProbeQuality(const std::string& trigger, const std::string& mainZone, const std::string& zone,
                          int rank, bool isMain, int nodeCount, double qs, double rtt, double jitter,
                          double loss, int64_t ctMs);

  CommonParams GetCommonParams() const;

 private:
  void SetCommonParam(const std::string& key, Json::Value value);
  bool Hand(ReportStrategyBase& strategy, Json::Value& record);
  int64_t Now() const;

  GlobalReportScheduler& scheduler_;
  const WallClockMs clock_;
  // Mutable, so that const methods such as GetCommonParams are able to lock it.
  mutable std::mutex mutex_;
  CommonParams params_;
  std::shared_ptr<DataReportStrategy> data_strategy_;
  std::shared_ptr<LogReportStrategy> log_strategy_;
  std::shared_ptr<EventReportStrategy> event_strategy_;
};

}  // namespace velksdk
