#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/connection/session_component_base.h"
#include "core/monitoring/report_strategy_base.h"
#include "core/monitoring/rtc_stats_collector.h"
#include "core/monitoring/session_freezes.h"
#include "core/monitoring/stats_interfaces.h"
#include "rtc/PeerConnection.h"
#include "rtc/TaskThread.h"

namespace velksdk {

// A session's statistics clock and the keeper of its figures. While running
// it asks for a report every interval on the worker thread; each report after
// the first becomes a snapshot for the observer.
class PerfValueCollector : public SessionComponentBase,
                           public std::enable_shared_from_this<PerfValueCollector>,
                           public IPerfValueAccessor,
                           public IStatsObserver {
 public:
  class Observer {
   public:
    virtual ~Observer() = default;
    virtual void OnCollect(std::shared_ptr<const PerfValueSnapshot> snapshot) = 0;
  };
  // Asks the peer connection for a report; false once the connection is gone.
  using StatsSource = std::function<bool(rtc::StatsCallback)>;

  PerfValueCollector(const std::string& sessionId, rtc::TaskThread* workerThread, WallClockMs clock = {});
  ~PerfValueCollector() override;

  void StartFetchingStats(StatsSource source, std::weak_ptr<Observer> observer, int64_t intervalMs);
  void StopFetchingStats();
  bool IsRunning() const { return running_.load(); }
  void CancelScheduledTask();
  int64_t CollectIntervalMs() const { return collect_interval_ms_.load(); }

  std::shared_ptr<PerfValue> GetPerfValue() override { return perf_value_; }
  void LockPerfValue() override { mutex_.lock(); }
  void UnlockPerfValue() override { mutex_.unlock(); }
  void OnCollect(std::shared_ptr<const PerfValueSnapshot> snapshot) override;

  void SetInputDelay(int64_t ms);
  void SetICEConnectionCost(int64_t ms);
  void SetFirstRenderedCost(int64_t ms);
  void SetFirstAudioPacketCost(int64_t ms);
  void SetFirstVideoPacketCost(int64_t ms);
  void SetServerUsage(const std::string& cpu, const std::string& gpu);
  void SetHbCost(int64_t ms);
  void SetSsrcInstanceMapping(const std::string& instanceId, uint32_t ssrc);
  void SetServerSessionCost(int64_t ms);
  void SetProxyDelay(int64_t ms);
  void SetTotalInstanceCount(int32_t count);
  // A consistent copy of the figures now.
  std::shared_ptr<const PerfValueSnapshot> Snapshot();

  // The next wait of the fetch grid.
  static int64_t NextDelayMs(int64_t intervalMs, int64_t lastFetchMs, int64_t nowMs);

 private:
  void ScheduleNextFetch(StatsSource source);
  int64_t NowMs() const;

  std::shared_ptr<PerfValue> perf_value_;
  std::mutex mutex_;
  std::atomic<bool> running_{false};
  std::mutex task_mutex_;
  std::shared_ptr<std::atomic<bool>> pending_task_cancel_;
  rtc::TaskThread* const worker_thread_;
  std::shared_ptr<RTCStatsCollector> stats_collector_;
  std::atomic<int64_t> collect_interval_ms_{1000};
  std::atomic<int64_t> last_fetch_time_ms_{0};
  std::weak_ptr<Observer> observer_;
  SessionFreezes freezes_;  // under mutex_
  const WallClockMs clock_;
};

}  // namespace velksdk
