#pragma once

#include <cstdint>
#include <string>

namespace velksdk {

// What an access request reports through: the session's report manager,
// which lives in the monitoring layer above this one.
class AccessReportSink {
 public:
  virtual ~AccessReportSink() = default;
  virtual void AddCommonParam(const std::string& key, const std::string& value) = 0;
  virtual void ReportCustomEvent(const std::string& eventCode, const std::string& eventResultCode,
                                 const std::string& eventResultMsg, int64_t eventTime, double consumeTime,
                                 const std::string& s1, int i1) = 0;
};

}  // namespace velksdk
