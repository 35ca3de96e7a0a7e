/*
 * Moves report records to the metrics host in cycles on a background thread. AddRecord hands a
 * record to the disk cache, or to memory_records_ when that fails. ExecuteReport joins both kinds
 * into one document per metric, posts it, and by the result marks the disk batch as sent or
 * requeues the memory records. Start creates the thread and the HTTP client before it schedules
 * the first cycle; StopInternal ends the thread first and drops the client last, so a flush
 * between them can still upload. Options, key, record queues, thread and task flag have separate
 * mutexes, none of which is held during the network call.
 */
#include "core/monitoring/global_report_scheduler.h"

#include <chrono>
#include <cstdlib>

#include "core/monitoring/report_persistence.h"
#include "logger/log_utils.h"
#include "utils/crypto_utils.h"
#include "utils/file_utils.h"
#include "utils/json_reader.h"
#include "utils/string_util.h"

namespace velksdk {
namespace {

const char* const kTag = "GlobalReportScheduler";

// Two records a and b of cg_client_log become {"bulk":[a,b],"metric":"cg_client_log"}. The metric
// field is what tells statistics from events, since both go to the same path.
std::string BulkDocument(const std::vector<Json::Value>& records, const std::string& metric) {
  Json::Value document(Json::objectValue);
  Json::Value& bulk = document["bulk"] = Json::Value(Json::arrayValue);
  for (const Json::Value& record : records) bulk.append(record);
  document["metric"] = metric;
  return StringUtil::ToJsonString(document);
}

int64_t SystemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// These names are the keys of urls_ and the same strings the report strategies pass to their base.
// A metric spelled differently finds no URL and is not uploaded.
const char* const GlobalReportScheduler::kMetricStat = "cg_client_stat";
const char* const GlobalReportScheduler::kMetricLog = "cg_client_log";
const char* const GlobalReportScheduler::kMetricEvent = "cg_client_event";

GlobalReportScheduler& GlobalReportScheduler::GetInstance() {
  // The logger and the disk cache are reached first, so they outlive the
  // scheduler at exit.
  LogUtils::GetDefaultLoggerInstance();
  LogUtils::GetLoggerInstance();
  static ReportPersistence& persistence = ReportPersistence::GetInstance();
  static GlobalReportScheduler instance(persistence);
  return instance;
}

GlobalReportScheduler::GlobalReportScheduler(ReportPersistence& persistence) : persistence_(persistence) {
  ReportSchedulerOptions defaults;
  // Another metrics host, such as a local service's.
  const char* host = std::getenv("VELK_REPORT_HOST");
  // A variable that is set but empty counts as unset. The value goes through Configure like any
  // other base URL, so a trailing slash in it does no harm.
  if (host && *host) defaults.base_url = host;
  Configure(defaults);
}

// At process exit the network stack may already be gone: the records wait on
// disk for the next start instead of a last upload.
GlobalReportScheduler::~GlobalReportScheduler() { StopInternal(false); }

void GlobalReportScheduler::Configure(ReportSchedulerOptions options) {
  std::lock_guard<std::mutex> lock(options_mutex_);
  options_ = std::move(options);
  while (!options_.base_url.empty() && options_.base_url.back() == '/') options_.base_url.pop_back();
  urls_ = {{kMetricStat, options_.base_url + "/report_metric_bulk"},
           {kMetricLog, options_.base_url + "/report_log_bulk"},
           {kMetricEvent, options_.base_url + "/report_metric_bulk"}};
}

std::string GlobalReportScheduler::GetReportUrl(const std::string& metric) const {
  std::lock_guard<std::mutex> lock(options_mutex_);
  auto it = urls_.find(metric);
  return it == urls_.end() ? std::string() : it->second;
}

// The injected clock runs with options_mutex_ held, so it must not call Configure or GetReportUrl,
// which would lock the same mutex again.
int64_t GlobalReportScheduler::NowMs() const {
  std::lock_guard<std::mutex> lock(options_mutex_);
  return options_.now_ms ? options_.now_ms() : SystemNowMs();
}

void GlobalReportScheduler::Start() {
  bool expected = false;
  // The exchange lets one of several concurrent callers through; the others return without
  // touching the thread or the client.
  if (!running_.compare_exchange_strong(expected, true)) {
    LogUtils::d(kTag, "GlobalReportScheduler already started");
    return;
  }
  ReportSchedulerOptions options;
  {
    std::lock_guard<std::mutex> lock(options_mutex_);
    options = options_;
  }
  // Zero or a negative interval falls back to 10000 ms, as otherwise the cycles would follow each
  // other without a pause.
  interval_ms_ = options.interval_ms > 0 ? options.interval_ms : 10000;
  {
    std::lock_guard<std::mutex> lock(thread_mutex_);
    report_thread_ = rtc::TaskThread::create("VelkReportThread", LogUtils::TaskThreadLog(kTag));
    if (!report_thread_->start()) {
      LogUtils::e(kTag, "Failed to start REPORT thread");
      report_thread_.reset();
      // Clearing the flag lets a later Start try again; left set, it would make every further call
      // return as already started.
      running_.store(false);
      return;
    }
    http_client_ = CreateHttpClient();
    http_client_->SetRetryConfig(0, 5000, 1.2);
    // A failed upload is not repeated within the cycle. The batch stays queued and the next cycle
    // is its retry.
    http_client_->SetRetryEnabled(false);
    if (!options.ca_file.empty()) http_client_->SetCaInfo(options.ca_file);
  }
  // Read at every start: a scheduler started again must not keep an earlier start's mode.
  const char* offline = std::getenv("VELK_REPORT_OFFLINE");
  offline_.store(offline && std::string(offline) == "1");
  if (offline_.load()) {
    LogUtils::i(kTag, "Offline mode enabled (VELK_REPORT_OFFLINE=1), HTTP upload disabled");
  }
  LogUtils::d(kTag, "GlobalReportScheduler started");
  std::string directory;
  const char* custom = std::getenv("VELK_REPORT_CACHE_DIR");
  if (custom && *custom) {
    directory = custom;
    LogUtils::i(kTag, "Using custom report cache dir: " + directory);
  } else {
    directory = FileUtils::GetSdkDataDir("report_cache");
  }
  // A failure here does not end Start: AddRecord keeps in memory what the disk cache does not
  // take, and the cycles upload it from there.
  if (!persistence_.Initialize(directory)) {
    LogUtils::e(kTag, "Failed to initialize ReportPersistence with dir: " + directory);
  }
  LoadPendingRecordsFromPersistence();
  ScheduleNextReport();
}

// Loads the batches only to log how many records an earlier run left behind. Nothing is queued
// from here, since ExecuteReport loads them again and a second copy would be sent twice.
void GlobalReportScheduler::LoadPendingRecordsFromPersistence() {
  LogUtils::d(kTag, "Loading pending records from persistence...");
  // The records stay on disk; each cycle uploads from the file head.
  for (const std::string& metric : persistence_.GetMetricsWithPendingData()) {
    PendingBatch batch = persistence_.LoadPendingBatch(metric);
    if (!batch.records.empty()) {
      LogUtils::i(kTag, "Loaded " + std::to_string(batch.records.size()) +
                            " pending records for metric: " + metric);
    }
  }
}

// Each scheduled task gets a cancel flag of its own, so a task left over from before a Stop stays
// cancelled even when a new Start has set running_ again. The task captures a plain this, which
// relies on StopInternal, also run by the destructor, stopping the thread before the members go.
void GlobalReportScheduler::ScheduleNextReport() {
  if (!running_.load()) return;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard<std::mutex> lock(task_mutex_);
    pending_task_cancel_ = cancel;
  }
  std::lock_guard<std::mutex> lock(thread_mutex_);
  if (!report_thread_) return;
  report_thread_->postDelayed(
      [this, cancel] {
        if (cancel->load() || !running_.load()) return;
        ExecuteReport();
        // The next delay starts once the uploads are done, so cycles on this thread cannot
        // overlap, and a 3 s upload with a 10 s interval puts 13 s between two starts.
        ScheduleNextReport();
      },
      interval_ms_);
}

// The disk write comes first and outside cache_mutex_, so slow storage does not hold up a cycle
// that is collecting its uploads. The count covers disk and memory records alike and starts again
// from zero with each cycle.
bool GlobalReportScheduler::AddRecord(const std::string& metric, Json::Value record) {
  const bool persisted = persistence_.IsInitialized() && persistence_.PersistRecord(metric, record);
  if (!persisted) LogUtils::w(kTag, "Failed to persist record for metric: " + metric);
  std::lock_guard<std::mutex> lock(cache_mutex_);
  size_t& count = cycle_counts_[metric];
  if (count >= kMaxCachedRecords) {
    LogUtils::w(kTag, "Cache full for metric: " + metric);
    return false;
  }
  ++count;
  // Only a record the disk did not take is kept in memory; keeping both would upload it twice,
  // because ExecuteReport joins the two sources.
  if (!persisted) memory_records_[metric].push_back(std::move(record));
  return true;
}

// Works in two phases: under cache_mutex_ it empties the memory queues into local uploads, then it
// loads, posts and settles them without that lock, so AddRecord can go on during a slow request.
// Metrics with a URL take part even with nothing in memory, since records may be waiting on disk.
void GlobalReportScheduler::ExecuteReport() {
  std::vector<Upload> uploads;
  {
    std::lock_guard<std::mutex> lock(cache_mutex_);
    cycle_counts_.clear();
    std::map<std::string, std::string> urls;
    {
      std::lock_guard<std::mutex> optionsLock(options_mutex_);
      urls = urls_;
    }
    std::map<std::string, bool> metrics;
    for (const auto& [metric, url] : urls) metrics[metric] = true;
    for (const auto& [metric, records] : memory_records_)
      if (!records.empty()) metrics[metric] = true;
    // The loop runs over a separate map because memory_records_[metric] may insert an entry, which
    // would disturb a walk over memory_records_ itself.
    for (const auto& [metric, unused] : metrics) {
      (void)unused;
      Upload upload;
      upload.metric = metric;
      auto found = urls.find(metric);
      upload.url = found == urls.end() ? std::string() : found->second;
      upload.memory_records = std::move(memory_records_[metric]);
      // A moved-from vector has an unspecified content, so it is cleared before new records are
      // appended to it.
      memory_records_[metric].clear();
      if (upload.url.empty()) {
        if (!upload.memory_records.empty()) LogUtils::e(kTag, "No report URL for metric: " + metric);
        continue;
      }
      uploads.push_back(std::move(upload));
    }
  }
  for (Upload& upload : uploads) {
    PendingBatch batch = persistence_.LoadPendingBatch(upload.metric, kMaxCachedRecords);
    // The memory records are joined to a copy, leaving batch exactly as loaded, because
    // MarkBatchAsSent has to be given what came from disk and nothing else.
    std::vector<Json::Value> records = batch.records;
    records.insert(records.end(), upload.memory_records.begin(), upload.memory_records.end());
    if (records.empty()) continue;
    if (SendMetricReport(upload.metric, upload.url, BulkDocument(records, upload.metric), records.size())) {
      persistence_.MarkBatchAsSent(upload.metric, batch);
    } else if (!upload.memory_records.empty()) {
      // Back in front of what came meanwhile, for the next cycle.
      std::lock_guard<std::mutex> lock(cache_mutex_);
      auto& queued = memory_records_[upload.metric];
      queued.insert(queued.begin(), upload.memory_records.begin(), upload.memory_records.end());
      // Cuts from the back, so the newest records go: 1500 returned in front of 800 new ones make
      // 2300, and the last 300 are dropped.
      if (queued.size() > kMaxCachedRecords) queued.resize(kMaxCachedRecords);
    }
  }
}

// The signed text is the timestamp, a dot and the body, so for body {} at 1700 it is "1700.{}".
// The body must be posted byte for byte as signed; serializing it again could change it and break
// the signature.
HttpRequestClient::Headers GlobalReportScheduler::SignatureHeaders(const std::string& body, const std::string& key,
                                                                   int64_t timestampMs) {
  const std::string timestamp = std::to_string(timestampMs);
  return {{"X-Velk-Timestamp", timestamp},
          {"X-Velk-Signature", CrptoUtils::HmacSha256Whole(timestamp + "." + body, key)}};
}

// Returns true only when the server has accepted the batch, as the caller then marks the disk
// records as sent. Offline mode, a missing client, a transport error, a status outside 200 to 299
// and a reply without a usable code all return false and keep the records.
bool GlobalReportScheduler::SendMetricReport(const std::string& metric, const std::string& url,
                                             const std::string& body, size_t count) {
  if (body.empty()) return false;
  if (offline_.load()) {
    LogUtils::d(kTag, "Offline mode: skipping HTTP upload for " + metric + " (" + std::to_string(count) +
                          " records, kept in report_cache)");
    return false;
  }
  std::shared_ptr<HttpRequestClient> client;
  {
    std::lock_guard<std::mutex> lock(thread_mutex_);
    // The shared copy keeps the client alive through the request even if http_client_ is reset
    // meanwhile, and lets the lock go before the network call.
    client = http_client_;
  }
  if (!client) return false;
  HttpRequestClient::Headers headers;
  const std::string key = GetSignatureKey();
  if (!key.empty()) headers = SignatureHeaders(body, key, NowMs());
  headers["Content-Type"] = "application/json";
  HttpResp reply = client->Post(url, body, headers);
  if (!reply.error.empty() || reply.status_code < 200 || reply.status_code > 299) {
    LogUtils::w(kTag, "HTTP request failed for metric " + metric + ": " +
                          (reply.error.empty() ? "status " + std::to_string(reply.status_code) : reply.error));
    return false;
  }
  Json::Value answer;
  // The object test has to come before the lookup of "code", since JsonCpp does not allow a key
  // lookup on an array or a plain value.
  if (!JsonReader::Parse(reply.body, &answer) || !answer.isObject() || !answer["code"].isIntegral()) {
    LogUtils::w(kTag, "Response without a code for metric " + metric + ", batch kept");
    return false;
  }
  const Json::Value& code = answer["code"];
  // An unsigned code too large for int64 fails the first test and counts as an error, where
  // asInt64 would have thrown.
  if (code.isInt64() && code.asInt64() == 0) return true;
  std::string message = answer["message"].isString() ? answer["message"].asString() : std::string();
  if (message.size() > kMaxMessageBytes) {
    // The right side is built before the assignment, so the total is still the full length: a
    // message of 1200 bytes logs its first 500 and "total 1200 bytes".
    message = message.substr(0, kMaxMessageBytes) + "... (truncated, total " + std::to_string(message.size()) +
              " bytes)";
  }
  LogUtils::w(kTag, "Response code error for metric " + metric + ": " + code.asString() + " message:" + message);
  return false;
}

void GlobalReportScheduler::SetSignatureKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(key_mutex_);
  signature_key_ = key;
}

std::string GlobalReportScheduler::GetSignatureKey() const {
  std::lock_guard<std::mutex> lock(key_mutex_);
  return signature_key_;
}

void GlobalReportScheduler::Stop() { StopInternal(true); }

// running_ falls first, so a cycle in progress does not schedule another. The exchange also makes
// a second stop, such as the destructor's after Stop, return at once.
void GlobalReportScheduler::StopInternal(bool flush) {
  bool expected = true;
  if (!running_.compare_exchange_strong(expected, false)) return;
  LogUtils::i(kTag, "GlobalReportScheduler stopping...");
  {
    std::lock_guard<std::mutex> lock(task_mutex_);
    if (pending_task_cancel_) pending_task_cancel_->store(true);
    pending_task_cancel_.reset();
  }
  std::unique_ptr<rtc::TaskThread> thread;
  {
    std::lock_guard<std::mutex> lock(thread_mutex_);
    thread = std::move(report_thread_);
  }
  // The thread is moved out and stopped without thread_mutex_, because a cycle still running takes
  // that mutex in SendMetricReport and the two could wait for each other.
  if (thread) thread->stop();
  thread.reset();
  if (flush) {
    // The last cycle runs on the caller's thread, after the report thread has stopped, so two
    // cycles do not send the same batch. It needs http_client_, which is therefore reset only
    // afterwards.
    ExecuteReport();
    persistence_.CompactSentRecords();
  }
  {
    std::lock_guard<std::mutex> lock(thread_mutex_);
    http_client_.reset();
  }
  LogUtils::i(kTag, "GlobalReportScheduler stopped");
}

}  // namespace velksdk
