#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include <json/value.h>

namespace velksdk {

using CommonParams = std::map<std::string, Json::Value>;
using WallClockMs = std::function<int64_t()>;

// Completes a report record of one kind: the common fields it admits, then
// "timestamp" and "add_time" from one clock reading.
class ReportStrategyBase {
 public:
  ReportStrategyBase(std::string metric, const CommonParams& params, WallClockMs clock);
  virtual ~ReportStrategyBase();
  virtual void AddCommonParams(Json::Value& record) = 0;

  // Merges the fields into this strategy's copy.
  void UpdateCommonParams(const CommonParams& params);
  void ProcessRecord(Json::Value& record);
  void AddTimestamp(Json::Value& record) const;
  void AddTimeField(Json::Value& record) const;
  const std::string& Metric() const { return metric_; }

  static int64_t GetCurrentTimestamp();
  // Local "%Y-%m-%d %H:%M:%S.mmm" of the reading.
  static std::string FormatTimeString(int64_t epochMs);
  static std::string GetCurrentTimeString();

 protected:
  // Guards params_ in the update and in AddCommonParams.
  std::mutex mutex_;
  CommonParams params_;

 private:
  int64_t Now() const;

  const std::string metric_;
  const WallClockMs clock_;
};

}  // namespace velksdk
