#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/probe/probe_connection.h"
#include "core/probe/probe_list_provider.h"
#include "core/probe/probe_session_delegate.h"
#include "core/probe/probe_stats_collector.h"
#include "core/probe/probe_types.h"
#include "rtc/TaskThread.h"

namespace velksdk::probe {

// The last reported probe cycle, nodes in rank order.
struct CachedProbeReport {
  bool valid = false;
  std::string main_zone;
  int32_t node_count = 0;
  std::vector<std::string> zones;
  std::vector<double> scores;
  std::vector<double> rtt;
  std::vector<double> jitter;
  std::vector<double> loss;
  std::vector<int64_t> connect_time_ms;
};

// The passive network probe of the process: a session's connection starts a
// cycle (start delay, node list, one probe connection per node, sampling),
// whose ranking goes to every registered session and is kept for a cooldown.
// Owned by a shared pointer: its tasks and callbacks hold weak references.
class GlobalProbeManager : public std::enable_shared_from_this<GlobalProbeManager> {
 public:
  enum State : int32_t { IDLE = 0, FETCHING_LIST = 1, CREATING_CONNECTIONS = 2, COLLECTING_STATS = 3, SHUTDOWN = 4 };
  using Clock = std::function<int64_t()>;

  struct SessionEntry {
    std::weak_ptr<IProbeSessionDelegate> delegate;
    std::string zone;
  };
  struct ProbeEvent {
    int32_t kind = 0;  // 0 connected, 1 failed
    std::string domain;
    std::string reason;
  };

  explicit GlobalProbeManager(const ProbeConfig& config);
  // clock: monotonic ms for the cooldown; empty takes NowMs.
  GlobalProbeManager(const ProbeConfig& config, std::shared_ptr<IProbeListProvider> listProvider,
                     std::shared_ptr<IProbeConnectionFactory> connectionFactory, Clock clock = {});
  ~GlobalProbeManager();

  void RegisterPassiveSession(std::weak_ptr<IProbeSessionDelegate> delegate);
  void UnregisterPassiveSession(const std::string& sessionId);
  void OnPassiveSessionConnected(const std::string& sessionId, const std::string& zone,
                                 const std::string& acceleratorHost);
  void Shutdown();

  size_t GetProbeConnectionCount() const;
  size_t GetPassiveSessionCount() const;
  bool IsPassiveProbing() const;
  std::string GetStateString() const;
  CachedProbeReport GetCachedReport() const;

  // Callbacks of the probe connections; any thread.
  void OnProbeConnected(const std::string& domain);
  void OnProbeFailed(const std::string& domain, const std::string& reason);

  // The zone of a node host: the text before the node marker, else the whole host.
  static std::string ZoneFromProbeDomain(const std::string& host);
  static const char* StateName(int32_t state);
  static int64_t NowMs();

 private:
  // All below run with mutex_ held.
  std::string GetStateStringLocked() const;
  void EnsureProbeThread();
  void ScheduleStartDelay();
  void OnStartDelayExpired();
  void OnListFetched(bool success, bool enabled, const std::vector<std::string>& domains, const std::string& error);
  void StartProbeConnections(const std::vector<std::string>& domains);
  bool EnsureFactoryInitialized();
  void CreateProbeConnections();
  void ProcessPendingEvents();
  void HandleProbeConnected(const std::string& domain);
  void HandleProbeFailed(const std::string& domain, const std::string& reason);
  void EnterCollecting(const char* why);
  void ScheduleStatsCollection();
  void OnStatsIntervalExpired();
  void CollectAndEvaluate(int64_t now);
  void ScheduleProbeTimeout();
  void OnProbeDurationExpired();
  void FinalizeProbeAndReport(int64_t now);
  void SendReport(IProbeSessionDelegate& delegate, const CachedProbeReport& report);
  void ReportCachedResultToSession(const std::shared_ptr<IProbeSessionDelegate>& delegate);
  void CleanupConnections();
  // Posts a task that runs locked(self) under mutex_ unless shut down.
  void PostLocked(int delayMs, std::function<void(GlobalProbeManager&)> locked);
  // Without mutex_.
  void PostProcessPendingEvents();

  const ProbeConfig config_;
  std::unique_ptr<ProbeStatsCollector> stats_collector_;
  std::shared_ptr<IProbeListProvider> list_provider_;
  std::shared_ptr<IProbeConnectionFactory> connection_factory_;
  const Clock clock_;
  std::shared_ptr<rtc::TaskThread> probe_thread_;
  bool factory_initialized_ = false;
  mutable std::mutex mutex_;
  int32_t state_ = IDLE;
  bool shutdown_ = false;
  std::string current_zone_;
  std::string current_domain_;
  std::unordered_map<std::string, SessionEntry> sessions_;
  std::list<std::shared_ptr<IProbeConnection>> probe_connections_;
  std::deque<std::string> pending_domains_;
  CachedProbeReport cached_report_;
  int64_t last_probe_finish_ms_ = 0;
  std::mutex events_mutex_;
  std::list<ProbeEvent> pending_events_;
  // The timer thread as the connection callbacks reach it, under events_mutex_.
  std::shared_ptr<rtc::TaskThread> events_thread_;
  // The thread inside the list provider's Fetch (it holds mutex_), else none.
  std::atomic<std::thread::id> fetch_caller_{};
};

}  // namespace velksdk::probe
