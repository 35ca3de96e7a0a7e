#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "core/network/http_request_client.h"
#include "core/network/http_resp.h"
#include "rtc/TaskThread.h"

namespace velksdk {

class ReportPersistence;

// Where and how the scheduler uploads; the defaults are the product's. Tests
// point it at the emulator and shorten nothing else.
struct ReportSchedulerOptions {
  std::string base_url = "https://metrics.velk-cloud.com";
  std::string ca_file;
  int interval_ms = 10000;
  // Wall clock of the upload signature.
  std::function<int64_t()> now_ms;
};

// Process-wide end of the report pipeline: every record is appended to its
// metric's disk cache and uploaded from there every interval as one bulk
// document per metric. Only a JSON reply with "code" 0 counts as accepted; a
// refused batch stays at the file head and goes out again in the next cycle.
class GlobalReportScheduler {
 public:
  static constexpr size_t kMaxCachedRecords = 2000;
  static constexpr size_t kMaxMessageBytes = 500;

  static GlobalReportScheduler& GetInstance();
  explicit GlobalReportScheduler(ReportPersistence& persistence);
  ~GlobalReportScheduler();
  GlobalReportScheduler(const GlobalReportScheduler&) = delete;
  GlobalReportScheduler& operator=(const GlobalReportScheduler&) = delete;

  // Takes effect at the next Start.
  void Configure(ReportSchedulerOptions options);
  void Start();
  void Stop();
  bool IsRunning() const { return running_.load(); }
  bool AddRecord(const std::string& metric, Json::Value record);
  void SetSignatureKey(const std::string& key);
  std::string GetSignatureKey() const;
  std::string GetReportUrl(const std::string& metric) const;
  // The headers that sign a body: a timestamp and the HMAC over it and the whole body.
  static HttpRequestClient::Headers SignatureHeaders(const std::string& body, const std::string& key,
                                                     int64_t timestampMs);

  static const char* const kMetricStat;
  static const char* const kMetricLog;
  static const char* const kMetricEvent;

 private:
  struct Upload {
    std::string metric;
    std::string url;
    std::vector<Json::Value> memory_records;
    bool from_disk = false;
  };

  void StopInternal(bool flush);
  void LoadPendingRecordsFromPersistence();
  void ScheduleNextReport();
  void ExecuteReport();
  bool SendMetricReport(const std::string& metric, const std::string& url, const std::string& body,
                        size_t count);
  int64_t NowMs() const;

  ReportPersistence& persistence_;
  mutable std::mutex options_mutex_;
  ReportSchedulerOptions options_;
  std::map<std::string, std::string> urls_;

  // Records accepted since the last cycle (the bound), and those the disk
  // cache could not take, which are uploaded from memory.
  std::mutex cache_mutex_;
  std::map<std::string, size_t> cycle_counts_;
  std::map<std::string, std::vector<Json::Value>> memory_records_;

  mutable std::mutex key_mutex_;
  std::string signature_key_;

  std::atomic<bool> running_{false};
  std::mutex thread_mutex_;
  std::unique_ptr<rtc::TaskThread> report_thread_;
  std::mutex task_mutex_;
  std::shared_ptr<std::atomic<bool>> pending_task_cancel_;
  std::shared_ptr<HttpRequestClient> http_client_;
  std::atomic<bool> offline_{false};
  int interval_ms_ = 10000;
};

}  // namespace velksdk
