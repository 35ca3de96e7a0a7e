/*
 * Queues report records on disk, one JSON document per line and one file per metric, until they
 * are marked as sent. PersistRecord appends, LoadPendingBatch reads what follows the lines already
 * sent, and MarkBatchAsSent counts a batch as sent and compacts the file. Sent counts live only in
 * memory, so compaction is what makes them last beyond a shutdown. A mutex per metric guards its
 * file and mutex_ guards the maps; where both are needed, the file mutex is taken first.
 * Initialize must succeed before records are stored or loaded.
 */
#include "core/monitoring/report_persistence.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "logger/log_utils.h"
#include "utils/file_utils.h"
#include "utils/json_reader.h"
#include "utils/string_util.h"

namespace velksdk {
namespace {

const char* const kTag = "ReportPersistence";
const char* const kExtension = ".jsonl";
const char* const kTempExtension = ".tmp";

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Owner-only from the first byte on: the records carry device and server facts.
bool WriteAll(const std::string& path, const std::string& text, bool append) {
  // Mode 0600 applies only when open creates the file; an existing file keeps its permissions.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // An interrupted write that returned -1 wrote nothing, so it is repeated from the same offset.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    // write may accept only part of the data; the loop goes on with the rest.
    done += static_cast<size_t>(n);
  }
  // close comes first in the condition so that the descriptor is released even when a write has
  // failed. A failing close also counts as a failed write.
  return ::close(fd) == 0 && ok;
}

}  // namespace

ReportPersistence& ReportPersistence::GetInstance() {
  static ReportPersistence instance;
  return instance;
}

ReportPersistence::~ReportPersistence() { Shutdown(); }

// A second call returns true but keeps the first directory, even if another one is passed.
bool ReportPersistence::Initialize(const std::string& directory) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (initialized_) {
    LogUtils::w(kTag, "Already initialized");
    return true;
  }
  // The chmod gives a directory that already existed mode 0700 too, and undoes any narrowing by
  // the umask.
  if (directory.empty() || !FileUtils::CreateDirectoryRecursive(directory, 0700) ||
      ::chmod(directory.c_str(), 0700) != 0) {
    LogUtils::e(kTag, "Failed to create storage directory: " + directory);
    return false;
  }
  directory_ = directory;
  // Runs with mutex_ held, so neither it nor the path helpers it calls may lock mutex_.
  RecoverInterruptedCompaction();
  initialized_ = true;
  LogUtils::d(kTag, "Initialized with storage dir: " + directory);
  return true;
}

bool ReportPersistence::IsInitialized() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return initialized_;
}

void ReportPersistence::Shutdown() {
  // Comes before the lock because it takes mutex_ itself, and before initialized_ is cleared
  // because it does nothing afterwards. Without it, lines counted as sent but still in a file
  // would be pending again after a restart.
  CompactSentRecords();
  std::lock_guard<std::mutex> lock(mutex_);
  if (!initialized_) return;
  file_mutexes_.clear();
  sent_counts_.clear();
  generations_.clear();
  initialized_ = false;
  LogUtils::i(kTag, "Shutdown complete");
}

std::string ReportPersistence::GetFilePath(const std::string& metric) const {
  return FileUtils::JoinPath(directory_, metric + kExtension);
}

std::string ReportPersistence::GetTempFilePath(const std::string& metric) const {
  return FileUtils::JoinPath(directory_, metric + kTempExtension);
}

// Settles temp files left by a CompactFile that didn't finish. If the metric's file still exists,
// the temp file may be incomplete and is deleted. If it is gone, the temp file was already written
// in full and takes its place: "abc.tmp" becomes "abc.jsonl".
void ReportPersistence::RecoverInterruptedCompaction() {
  for (const std::string& name : FileUtils::ListFiles(directory_)) {
    if (!EndsWith(name, kTempExtension) || name.size() <= std::strlen(kTempExtension)) continue;
    const std::string metric = name.substr(0, name.size() - std::strlen(kTempExtension));
    const std::string temp = FileUtils::JoinPath(directory_, name);
    const std::string file = GetFilePath(metric);
    if (FileUtils::FileExists(file)) {
      FileUtils::RemoveFile(temp);
    } else if (FileUtils::RenameFile(temp, file)) {
      LogUtils::w(kTag, "Recovered interrupted compaction for metric: " + metric);
    }
  }
}

// The mutex is held by pointer, so the returned reference stays valid after mutex_ is released and
// as other metrics are added. It ends when Shutdown clears the map.
std::mutex& ReportPersistence::GetFileMutex(const std::string& metric) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto& slot = file_mutexes_[metric];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

uint64_t ReportPersistence::SentCount(const std::string& metric) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = sent_counts_.find(metric);
  return it == sent_counts_.end() ? 0 : it->second;
}

void ReportPersistence::AddSent(const std::string& metric, uint64_t lines) {
  std::lock_guard<std::mutex> lock(mutex_);
  sent_counts_[metric] += lines;
}

uint64_t ReportPersistence::Generation(const std::string& metric) {
  std::lock_guard<std::mutex> lock(mutex_);
  // operator[] creates a missing entry as 0, so a metric whose file was never truncated has
  // generation 0.
  return generations_[metric];
}

bool ReportPersistence::PersistRecord(const std::string& metric, const Json::Value& record) {
  if (!IsInitialized()) {
    LogUtils::w(kTag, "Not initialized, record not persisted");
    return false;
  }
  std::lock_guard<std::mutex> fileLock(GetFileMutex(metric));
  // Size is checked before the append, so a file can exceed kMaxFileBytes by the record written
  // next.
  CheckAndRotateFile(metric);
  const std::string path = GetFilePath(metric);
  if (!WriteAll(path, StringUtil::ToJsonString(record) + "\n", true)) {
    LogUtils::e(kTag, "Failed to write record to file: " + path);
    return false;
  }
  return true;
}

// The caller must hold the metric's file mutex. Sent lines are removed first; only if the file is
// still too large does the older half of its lines go, uploaded or not. Of 7 lines, 3 are dropped
// and the newest 4 kept.
void ReportPersistence::CheckAndRotateFile(const std::string& metric) {
  const std::string path = GetFilePath(metric);
  if (!FileUtils::FileExists(path) || FileUtils::GetFileSize(path) < kMaxFileBytes) return;
  CompactFile(metric);
  if (!FileUtils::FileExists(path) || FileUtils::GetFileSize(path) < kMaxFileBytes) return;
  LogUtils::w(kTag, "File still too large after compaction, truncating: " + path);
  std::vector<std::string> lines;
  {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
      if (!line.empty()) lines.push_back(line);
  }
  const size_t dropped = lines.size() / 2;
  std::string kept;
  for (size_t i = dropped; i < lines.size(); ++i) kept += lines[i] + "\n";
  if (WriteAll(path, kept, false)) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Lines counted as sent or read for an upload no longer sit where they were.
    ++generations_[metric];
    sent_counts_[metric] = 0;
  }
  LogUtils::w(kTag, "Truncated " + std::to_string(dropped) + " old records");
}

// Rewrites the file without its first "sent" lines; the caller must hold the file mutex. With 2
// lines sent out of A, B, C, D, the temp file gets C and D and then replaces the original.
void ReportPersistence::CompactFile(const std::string& metric) {
  const uint64_t sent = SentCount(metric);
  if (sent == 0) return;
  const std::string path = GetFilePath(metric);
  const std::string temp = GetTempFilePath(metric);
  std::ifstream in(path);
  if (!in) return;
  std::string kept;
  uint64_t keptCount = 0;
  uint64_t number = 0;
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines count towards the line number, as they do in LoadPendingBatch; the two must
    // agree or the wrong lines would be removed.
    if (++number <= sent || line.empty()) continue;
    kept += line + "\n";
    ++keptCount;
  }
  in.close();
  // On failure the original file and the sent count stay as they were, so later loads still skip
  // the sent lines.
  if (!WriteAll(temp, kept, false)) {
    LogUtils::e(kTag, "Failed to create temp file for compaction: " + temp);
    return;
  }
  if (FileUtils::RemoveFile(path) && FileUtils::RenameFile(temp, path)) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sent_counts_[metric] = 0;
    }
    LogUtils::t(kTag, "Compacted " + metric + ": removed " + std::to_string(sent) + " sent records, kept " +
                          std::to_string(keptCount));
    return;
  }
  LogUtils::e(kTag, "Failed to replace file during compaction");
  // The temp file is deleted only while the original exists. Otherwise it is the sole copy of the
  // pending records and is left for RecoverInterruptedCompaction.
  if (FileUtils::FileExists(path)) FileUtils::RemoveFile(temp);
}

// Reads up to maxRecords records after the sent lines and notes the generation, which
// MarkBatchAsSent later compares.
PendingBatch ReportPersistence::LoadPendingBatch(const std::string& metric, size_t maxRecords) {
  PendingBatch batch;
  if (!IsInitialized()) return batch;
  std::lock_guard<std::mutex> fileLock(GetFileMutex(metric));
  const std::string path = GetFilePath(metric);
  std::ifstream in(path);
  if (!in) return batch;
  batch.generation = Generation(metric);
  const uint64_t sent = SentCount(metric);
  uint64_t number = 0;
  std::string line;
  while (batch.records.size() < maxRecords && std::getline(in, line)) {
    ++number;
    if (number <= sent) continue;
    batch.lines = number - sent;
    if (line.empty()) continue;
    Json::Value record;
    if (JsonReader::Parse(line, &record)) {
      batch.records.push_back(std::move(record));
    } else {
      LogUtils::w(kTag, "Failed to parse line " + std::to_string(number) + " in file: " + path);
    }
  }
  LogUtils::d(kTag, "Loaded " + std::to_string(batch.records.size()) + " pending records for metric: " + metric);
  return batch;
}

// The result doesn't tell how many lines it covers, since blank and unparsable ones are left out.
std::vector<Json::Value> ReportPersistence::LoadPendingRecords(const std::string& metric) {
  return LoadPendingBatch(metric).records;
}

void ReportPersistence::MarkBatchAsSent(const std::string& metric, const PendingBatch& batch) {
  if (batch.lines == 0 || !IsInitialized()) return;
  std::lock_guard<std::mutex> fileLock(GetFileMutex(metric));
  // Truncation in CheckAndRotateFile moves the lines, so a count taken before it would remove
  // records that were never uploaded.
  if (Generation(metric) != batch.generation) {
    LogUtils::w(kTag, "File of " + metric + " was truncated during the upload; its records stay queued");
    return;
  }
  AddSent(metric, batch.lines);
  CompactFile(metric);
}

// Takes a bare line count and compares no generation, so the count must refer to the lines now at
// the front of the pending part.
void ReportPersistence::MarkRecordsAsSent(const std::string& metric, uint64_t lines) {
  if (lines == 0 || !IsInitialized()) return;
  std::lock_guard<std::mutex> fileLock(GetFileMutex(metric));
  AddSent(metric, lines);
  CompactFile(metric);
}

void ReportPersistence::CompactSentRecords() {
  // Work is collected under mutex_ and done after its release: CompactFile locks mutex_ itself,
  // and taking a file mutex while holding mutex_ would reverse the lock order used elsewhere.
  std::vector<std::pair<std::string, std::mutex*>> due;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialized_) return;
    for (const auto& [metric, count] : sent_counts_) {
      if (count == 0) continue;
      auto& slot = file_mutexes_[metric];
      if (!slot) slot = std::make_unique<std::mutex>();
      due.emplace_back(metric, slot.get());
    }
  }
  for (auto& [metric, fileMutex] : due) {
    std::lock_guard<std::mutex> fileLock(*fileMutex);
    CompactFile(metric);
  }
}

std::vector<std::string> ReportPersistence::GetMetricsWithPendingData() {
  std::vector<std::string> metrics;
  if (!IsInitialized()) return metrics;
  for (const std::string& name : FileUtils::ListFiles(directory_)) {
    // ".jsonl" has 6 characters, so 7 is the shortest name with a metric in it: "a.jsonl" gives
    // "a".
    if (name.size() < 7 || !EndsWith(name, kExtension)) continue;
    // Only the size is checked. A file whose lines are all counted as sent but not yet compacted
    // is still listed, and loading it then yields no records.
    if (FileUtils::GetFileSize(FileUtils::JoinPath(directory_, name)) == 0) continue;
    metrics.push_back(name.substr(0, name.size() - std::strlen(kExtension)));
  }
  return metrics;
}

}  // namespace velksdk
