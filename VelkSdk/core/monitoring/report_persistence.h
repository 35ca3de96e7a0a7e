#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

namespace velksdk {

// The records of one upload taken from the head of a metric file, and what
// marking them sent needs: how many lines they span and the file generation
// they were read in (a truncation in between makes the marking void).
struct PendingBatch {
  std::vector<Json::Value> records;
  uint64_t lines = 0;
  uint64_t generation = 0;
};

// Disk cache of the report pipeline: one append-only JSON Lines file per
// metric, owner-only. Uploads read from the file head and mark the lines they
// covered, so a failed upload or a concurrent append never loses a record.
class ReportPersistence {
 public:
  static constexpr uint64_t kMaxFileBytes = 10 * 1024 * 1024;

  static ReportPersistence& GetInstance();
  ReportPersistence() = default;
  ~ReportPersistence();
  ReportPersistence(const ReportPersistence&) = delete;
  ReportPersistence& operator=(const ReportPersistence&) = delete;

  bool Initialize(const std::string& directory);
  bool IsInitialized() const;
  void Shutdown();
  bool PersistRecord(const std::string& metric, const Json::Value& record);
  // The unsent records in file order, at most maxRecords of them.
  PendingBatch LoadPendingBatch(const std::string& metric, size_t maxRecords = SIZE_MAX);
  std::vector<Json::Value> LoadPendingRecords(const std::string& metric);
  // Drops the batch's lines at once; void when the file was truncated since.
  void MarkBatchAsSent(const std::string& metric, const PendingBatch& batch);
  void MarkRecordsAsSent(const std::string& metric, uint64_t lines);
  void CompactSentRecords();
  std::vector<std::string> GetMetricsWithPendingData();

  std::string GetFilePath(const std::string& metric) const;
  std::string GetTempFilePath(const std::string& metric) const;

 private:
  void RecoverInterruptedCompaction();
  void CompactFile(const std::string& metric);
  void CheckAndRotateFile(const std::string& metric);
  std::mutex& GetFileMutex(const std::string& metric);
  uint64_t SentCount(const std::string& metric);
  void AddSent(const std::string& metric, uint64_t lines);
  uint64_t Generation(const std::string& metric);

  mutable std::mutex mutex_;
  bool initialized_ = false;
  std::string directory_;
  std::map<std::string, std::unique_ptr<std::mutex>> file_mutexes_;
  std::map<std::string, uint64_t> sent_counts_;
  std::map<std::string, uint64_t> generations_;
};

}  // namespace velksdk
