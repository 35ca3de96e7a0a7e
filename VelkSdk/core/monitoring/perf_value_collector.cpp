/*
 * Runs a session's statistics loop and holds its accumulating figures. StartFetchingStats creates
 * an RTCStatsCollector, and ScheduleNextFetch asks the source for a report, passes it to that
 * collector and posts itself again on the worker thread. Finished snapshots come back through
 * OnCollect, which adds the freeze figures and calls the observer. Other parts of the session feed
 * single figures through the setters. mutex_ guards the figures, the observer and the freezes,
 * while task_mutex_ guards the collector and the cancel flag.
 */
#include "core/monitoring/perf_value_collector.h"

#include <algorithm>

#include "logger/log_utils.h"

namespace velksdk {

PerfValueCollector::PerfValueCollector(const std::string& sessionId, rtc::TaskThread* workerThread,
                                       WallClockMs clock)
    : SessionComponentBase("PerfValueCollector", sessionId), worker_thread_(workerThread), clock_(std::move(clock)) {
  std::lock_guard<std::mutex> lock(mutex_);
  perf_value_ = std::make_shared<PerfValue>();
}

PerfValueCollector::~PerfValueCollector() {
  StopFetchingStats();
  std::lock_guard<std::mutex> lock(mutex_);
  perf_value_.reset();
}

int64_t PerfValueCollector::NowMs() const { return clock_ ? clock_() : ReportStrategyBase::GetCurrentTimestamp(); }

// The object must already be owned by a shared_ptr, since shared_from_this is used below. An
// interval outside 1000 to 60000 ms becomes 1000. Interval and observer are stored before the
// running check, so a call during a running loop replaces them but leaves the loop's source as it
// was.
void PerfValueCollector::StartFetchingStats(StatsSource source, std::weak_ptr<Observer> observer, int64_t intervalMs) {
  if (intervalMs < 1000 || intervalMs > 60000) {
    LogUtils::w(log_tag_, "Invalid collect_interval_ms: " + std::to_string(intervalMs) + ", using default 1000ms");
    intervalMs = 1000;
  }
  collect_interval_ms_.store(intervalMs);
  // Zero marks that no request has gone out yet, which makes NextDelayMs return the plain interval
  // for the first round.
  last_fetch_time_ms_.store(0);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = std::move(observer);
  }
  LogUtils::d(log_tag_, "StartFetchingStats() with interval: " + std::to_string(intervalMs) + "ms");
  if (running_.exchange(true)) {
    LogUtils::e(log_tag_, "PerfValueCollector is already running");
    return;
  }
  CancelScheduledTask();
  auto self = shared_from_this();
  {
    std::lock_guard<std::mutex> lock(task_mutex_);
    stats_collector_ = std::make_shared<RTCStatsCollector>(std::weak_ptr<IPerfValueAccessor>(self),
                                                           std::weak_ptr<IStatsObserver>(self), session_id_);
  }
  ScheduleNextFetch(std::move(source));
}

// Takes a late start off the next wait. With interval 1000, last 5000 and now 6030 the delay is
// 970, aiming at 7000. A very late call still waits 100 ms, and a clock set back, which would give
// more than two intervals, falls back to one.
int64_t PerfValueCollector::NextDelayMs(int64_t interval, int64_t last, int64_t now) {
  if (last <= 0) return interval;
  const int64_t d = std::max<int64_t>(last + 2 * interval - now, 100);
  return d <= 2 * interval ? d : interval;
}

// Sends one request and then posts the next round. The source returning false, or an empty source
// or collector, ends the loop through StopFetchingStats.
void PerfValueCollector::ScheduleNextFetch(StatsSource source) {
  if (!running_.load()) {
    LogUtils::d(log_tag_, "PerfValueCollector stopped, no more scheduling");
    return;
  }
  // Taken before the request, so the time spent inside the source call does not shift the stored
  // request time.
  const int64_t now = NowMs();
  std::shared_ptr<RTCStatsCollector> collector;
  {
    std::lock_guard<std::mutex> lock(task_mutex_);
    collector = stats_collector_;
  }
  // The callback owns the collector and not this object, so a report that arrives after a stop
  // reaches a cancelled collector instead of a destroyed PerfValueCollector.
  const bool alive = source && collector && source([collector](std::shared_ptr<const rtc::StatsReport> report) {
    collector->OnStatsDelivered(report);
  });
  if (!alive) {
    LogUtils::w(log_tag_, "PeerConnectionClient is destroyed, stopping stats collection");
    StopFetchingStats();
    return;
  }
  // The grid is kept from the time this request should have gone out.
  const int64_t delay = NextDelayMs(collect_interval_ms_.load(), last_fetch_time_ms_.load(), now);
  last_fetch_time_ms_.store(now);
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard<std::mutex> lock(task_mutex_);
    pending_task_cancel_ = cancel;
  }
  // Without a worker thread the request above is the only one; nothing repeats it.
  if (!worker_thread_) return;
  // A weak reference keeps a waiting task from prolonging this object's life; if it is gone when
  // the delay ends, the loop simply ends too.
  std::weak_ptr<PerfValueCollector> weak = shared_from_this();
  worker_thread_->postDelayed(
      [weak, source = std::move(source), cancel]() mutable {
        if (cancel->load()) return;
        if (auto self = weak.lock()) self->ScheduleNextFetch(std::move(source));
      },
      static_cast<int>(std::max<int64_t>(delay, 1)));
}

void PerfValueCollector::CancelScheduledTask() {
  std::lock_guard<std::mutex> lock(task_mutex_);
  if (pending_task_cancel_) pending_task_cancel_->store(true);
  pending_task_cancel_.reset();
}

// Can be called repeatedly and without a start before it. running_ falls before the waiting task
// is cancelled, so a round that begins later returns at once. perf_value_ is kept, so a later
// start continues with the figures gathered so far.
void PerfValueCollector::StopFetchingStats() {
  LogUtils::d(log_tag_, "StopFetchingStats()");
  running_.store(false);
  CancelScheduledTask();
  std::shared_ptr<RTCStatsCollector> collector;
  {
    std::lock_guard<std::mutex> lock(task_mutex_);
    collector = std::move(stats_collector_);
  }
  // Called on a local copy after task_mutex_ is released, so Cancel does not run under a lock that
  // ScheduleNextFetch also takes.
  if (collector) collector->Cancel();
  std::lock_guard<std::mutex> lock(mutex_);
  observer_.reset();
  freezes_.EndConnection();
}

void PerfValueCollector::OnCollect(std::shared_ptr<const PerfValueSnapshot> snapshot) {
  std::shared_ptr<Observer> observer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    observer = observer_.lock();
    if (observer && snapshot) {
      // The session's freezes, not only this connection's.
      auto whole = std::make_shared<PerfValueSnapshot>(*snapshot, snapshot->cpu_usage_value_);
      freezes_.Apply(*whole, NowMs());
      snapshot = std::move(whole);
    }
  }
  // The observer is called with mutex_ released, as it may call Snapshot or a setter, which would
  // lock the same mutex again.
  if (observer && snapshot) observer->OnCollect(std::move(snapshot));
}

std::shared_ptr<const PerfValueSnapshot> PerfValueCollector::Snapshot() {
  std::lock_guard<std::mutex> lock(mutex_);
  return perf_value_ ? perf_value_->MakeSnapshot() : nullptr;
}

void PerfValueCollector::SetInputDelay(int64_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  perf_value_->inputDelay_ = ms;
}

void PerfValueCollector::SetICEConnectionCost(int64_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  perf_value_->ice_connect_cost_ = ms;
}

// Only the first positive time counts: after 0, 120 and 90 the stored value is 120. The two
// first-packet setters below follow the same rule.
void PerfValueCollector::SetFirstRenderedCost(int64_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (perf_value_->firstFrameRenderDelay_ == 0 && ms > 0) perf_value_->firstFrameRenderDelay_ = ms;
}

void PerfValueCollector::SetFirstAudioPacketCost(int64_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (perf_value_->firstAudioPacketReceived_ == 0 && ms > 0) perf_value_->firstAudioPacketReceived_ = ms;
}

void PerfValueCollector::SetFirstVideoPacketCost(int64_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (perf_value_->firstVideoPacketReceived_ == 0 && ms > 0) perf_value_->firstVideoPacketReceived_ = ms;
}

void PerfValueCollector::SetServerUsage(const std::string& cpu, const std::string& gpu) {
  std::lock_guard<std::mutex> lock(mutex_);
  perf_value_->gpu_usage_ = gpu;
  perf_value_->cpu_usage_ = cpu;
}

void PerfValueCollector::SetHbCost(int64_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  perf_value_->hb_cost_ = ms >= 0 && ms <= 600000 ? ms : 0;
}

void PerfValueCollector::SetSsrcInstanceMapping(const std::string& instanceId, uint32_t ssrc) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A later instance for the same ssrc replaces the earlier one, so the map holds the current
    // binding and no history.
    perf_value_->ssrc_instance_map_[std::to_string(ssrc)] = instanceId;
  }
  LogUtils::d(log_tag_, "SetSsrcInstanceMapping: ssrc=" + std::to_string(ssrc) + ", instance_id=" + instanceId);
}

void PerfValueCollector::SetServerSessionCost(int64_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  perf_value_->serverSessionTime_ = ms;
}

void PerfValueCollector::SetProxyDelay(int64_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  perf_value_->proxy_delay_ = ms;
}

void PerfValueCollector::SetTotalInstanceCount(int32_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  perf_value_->total_instance_count_ = count;
}

}  // namespace velksdk
