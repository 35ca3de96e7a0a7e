#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace velksdk::probe {

// What the passive probe asks of a registered session.
class IProbeSessionDelegate {
 public:
  struct ProbeQualityReport {
    std::string trigger;
    std::string main_zone;
    std::string zone;
    int32_t rank = 0;
    bool is_main = false;
    int32_t node_count = 0;
    double quality_score = 0;
    double rtt = 0;
    double jitter = 0;
    double loss = 0;
    int64_t connect_time_ms = 0;
  };

  virtual ~IProbeSessionDelegate() = default;
  virtual std::string GetSessionId() const = 0;
  virtual std::string GetCurrentZone() const = 0;
  virtual void ReportProbeQuality(const ProbeQualityReport& report) = 0;
};

// The probe's log switch: debug, info and warning lines only while it is on.
std::atomic<bool>& ProbeLogEnabled();

}  // namespace velksdk::probe
