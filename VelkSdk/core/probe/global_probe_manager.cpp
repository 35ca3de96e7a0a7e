/*
 * Runs one network probe cycle at a time on behalf of all registered sessions. A connected session
 * starts a delayed fetch of probe domains; connections to other zones are opened, sampled for a
 * set time, scored, and reported to the live sessions, and the result is cached for later ones.
 * mutex_ guards the cycle, and timer tasks take it before they touch anything. Connection
 * callbacks only queue events under events_mutex_; where both locks are held, mutex_ comes first.
 * The tasks reach the manager through weak_from_this, so it has to be owned by a shared_ptr.
 */
#include "core/probe/global_probe_manager.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/probe/probe_list_fetcher.h"
#include "core/probe/probe_log.h"
#include "logger/log_utils.h"

namespace velksdk::probe {

GlobalProbeManager::GlobalProbeManager(const ProbeConfig& config) : GlobalProbeManager(config, nullptr, nullptr) {}

GlobalProbeManager::GlobalProbeManager(const ProbeConfig& config, std::shared_ptr<IProbeListProvider> listProvider,
                                       std::shared_ptr<IProbeConnectionFactory> connectionFactory, Clock clock)
    : config_(config),
      stats_collector_(std::make_unique<ProbeStatsCollector>(config)),
      list_provider_(std::move(listProvider)),
      connection_factory_(std::move(connectionFactory)),
      clock_(clock ? std::move(clock) : Clock(&GlobalProbeManager::NowMs)) {
  ProbeLogEnabled() = config.enable_probe_log;
}

// Weak references have expired by the time this runs, so a task that starts now gives up before it
// touches the object. After an earlier Shutdown the call does nothing.
GlobalProbeManager::~GlobalProbeManager() { Shutdown(); }

int64_t GlobalProbeManager::NowMs() {
  // A steady clock is not moved by changes of the system time, so the cooldown difference stays
  // valid.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

const char* GlobalProbeManager::StateName(int32_t state) {
  switch (state) {
    case IDLE: return "IDLE";
    case FETCHING_LIST: return "FETCHING_LIST";
    case CREATING_CONNECTIONS: return "CREATING_CONNECTIONS";
    case COLLECTING_STATS: return "COLLECTING_STATS";
    case SHUTDOWN: return "SHUTDOWN";
    default: return "UNKNOWN";
  }
}

std::string GlobalProbeManager::ZoneFromProbeDomain(const std::string& host) {
  const std::string suffix = ProbeListFetcher::kDomainSuffix;
  // The marker is the part of the suffix before its first dot, so the zone is found whatever
  // domain follows it. A host without the marker is returned whole and compared as its own zone.
  const std::string marker = suffix.substr(0, suffix.find('.'));
  const size_t at = host.find(marker);
  return at == std::string::npos ? host : host.substr(0, at);
}

// Sessions.

void GlobalProbeManager::RegisterPassiveSession(std::weak_ptr<IProbeSessionDelegate> delegate) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (shutdown_) return;
  std::shared_ptr<IProbeSessionDelegate> session = delegate.lock();
  if (!session) return;
  // The session is called with mutex_ held, so its getters must not call back into the manager;
  // the mutex is not recursive.
  const std::string id = session->GetSessionId();
  const std::string zone = session->GetCurrentZone();
  // Registering an id again replaces its delegate and zone. Only a weak reference is stored, so
  // the manager does not keep a session alive.
  sessions_[id] = SessionEntry{delegate, zone};
  ProbeLog::i("[Passive] session registered: id=" + id + " zone=" + zone +
              " total_sessions=" + std::to_string(sessions_.size()));
  EnsureProbeThread();
}

void GlobalProbeManager::UnregisterPassiveSession(const std::string& sessionId) {
  std::lock_guard<std::mutex> lock(mutex_);
  sessions_.erase(sessionId);
  ProbeLog::i("[Passive] session unregistered: id=" + sessionId + " remaining=" + std::to_string(sessions_.size()));
  // Only a running cycle has anything to cancel; IDLE and SHUTDOWN must keep their state.
  if (sessions_.empty() && (state_ == FETCHING_LIST || state_ == CREATING_CONNECTIONS || state_ == COLLECTING_STATS)) {
    ProbeLog::i("[Passive] all sessions gone, canceling probe");
    CleanupConnections();
    // Sampling and timeout tasks already in the queue check state_ when they run, so they do
    // nothing while it is IDLE.
    state_ = IDLE;
  }
}

void GlobalProbeManager::OnPassiveSessionConnected(const std::string& sessionId, const std::string& zone,
                                                   const std::string& acceleratorHost) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (shutdown_) return;
  auto entry = sessions_.find(sessionId);
  // A session that is not registered can still start a probe; it just has no entry to update and
  // receives no report.
  if (entry != sessions_.end()) entry->second.zone = zone;
  current_zone_ = zone;
  current_domain_ = acceleratorHost;
  if (state_ != IDLE) {
    ProbeLog::d("[Passive] probe already in progress (state=" + GetStateStringLocked() + "), skipping trigger");
    return;
  }
  // The cached report goes out first, so the session gets a result at once even when a new probe
  // is also due.
  if (cached_report_.valid) {
    ProbeLog::i("[Passive] using cached probe result for session=" + sessionId);
    if (entry != sessions_.end()) {
      if (auto delegate = entry->second.delegate.lock()) ReportCachedResultToSession(delegate);
    }
    if (last_probe_finish_ms_ > 0) {
      // With a cooldown of 60000 ms and a probe that finished 20000 ms ago, 40000 ms remain and no
      // new probe starts. At zero or below, the code goes on to schedule one.
      const int64_t remaining = config_.cooldown_ms - (clock_() - last_probe_finish_ms_);
      if (remaining > 0) {
        ProbeLog::i("[Passive] in cooldown period (" + std::to_string(remaining) + "ms remaining), skipping new probe");
        return;
      }
    }
  }
  ProbeLog::i("[Passive] session connected, scheduling probe start after " + std::to_string(config_.start_delay_ms) +
              "ms delay (zone=" + zone + ", domain=" + acceleratorHost + ")");
  ScheduleStartDelay();
}

void GlobalProbeManager::Shutdown() {
  std::shared_ptr<rtc::TaskThread> thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag makes a second call return at once, which the destructor relies on after an
    // explicit Shutdown.
    if (shutdown_) return;
    shutdown_ = true;
    {
      // Clearing the thread pointer under events_mutex_ makes late connection callbacks find
      // nothing to post to. mutex_ is already held, which keeps the lock order used elsewhere.
      std::lock_guard<std::mutex> events(events_mutex_);
      pending_events_.clear();
      events_thread_.reset();
    }
    CleanupConnections();
    sessions_.clear();
    stats_collector_->Reset();
    state_ = SHUTDOWN;
    thread = std::move(probe_thread_);
  }
  // Outside mutex_: a task waiting for it can finish (it finds shutdown_). From
  // inside a timer task this only marks the thread; it ends after that task.
  if (thread) thread->stop();
}

// Observers.

size_t GlobalProbeManager::GetProbeConnectionCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return probe_connections_.size();
}

size_t GlobalProbeManager::GetPassiveSessionCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sessions_.size();
}

bool GlobalProbeManager::IsPassiveProbing() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_ == FETCHING_LIST || state_ == CREATING_CONNECTIONS || state_ == COLLECTING_STATS;
}

std::string GlobalProbeManager::GetStateString() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return GetStateStringLocked();
}

std::string GlobalProbeManager::GetStateStringLocked() const {
  // The caller must hold mutex_. The public GetStateString takes it, so calling that from locked
  // code would lock the same mutex twice.
  return std::string(StateName(state_)) + " conns=" + std::to_string(probe_connections_.size()) +
         " pending=" + std::to_string(pending_domains_.size());
}

CachedProbeReport GlobalProbeManager::GetCachedReport() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The copy is made under the lock, so a caller's report cannot change when the next cycle
  // finishes.
  return cached_report_;
}

// Timer thread.

void GlobalProbeManager::EnsureProbeThread() {
  // The thread is created with the first registration and then reused. Callers hold mutex_, so two
  // registrations cannot each create one.
  if (probe_thread_) return;
  ProbeLog::i("[Passive] creating probe timer thread");
  probe_thread_ = std::shared_ptr<rtc::TaskThread>(rtc::TaskThread::create("probe_timer", LogUtils::TaskThreadLog("Probe")));
  probe_thread_->start();
  std::lock_guard<std::mutex> events(events_mutex_);
  // This second pointer has its own lock so that connection callbacks can find the thread without
  // taking mutex_.
  events_thread_ = probe_thread_;
}

void GlobalProbeManager::PostLocked(int delayMs, std::function<void(GlobalProbeManager&)> locked) {
  if (!probe_thread_) return;
  // The queued task holds a weak reference, so a long timer does not extend the manager's life.
  std::weak_ptr<GlobalProbeManager> weak = weak_from_this();
  probe_thread_->postDelayed(
      [weak, locked = std::move(locked)] {
        // self is declared before the lock, so the mutex is released first. If self is the last
        // reference, the manager is then destroyed with its mutex unlocked.
        std::shared_ptr<GlobalProbeManager> self = weak.lock();
        if (!self) return;
        std::lock_guard<std::mutex> lock(self->mutex_);
        // The function runs with mutex_ held and not after shutdown, so it must not call the
        // public methods that lock again.
        if (!self->shutdown_) locked(*self);
      },
      std::max(0, delayMs));
}

void GlobalProbeManager::ScheduleStartDelay() {
  // Registration creates the thread, so this is reached when a session connects and none was
  // registered before.
  if (!probe_thread_) {
    LogUtils::e("Probe", "[Passive] probe_thread_ missing in ScheduleStartDelay");
    state_ = IDLE;
    return;
  }
  PostLocked(static_cast<int>(config_.start_delay_ms), [](GlobalProbeManager& self) {
    // state_ stays IDLE during the delay, so several sessions connecting close together each queue
    // a task. The first one to start a cycle makes the others skip while that cycle runs.
    if (self.state_ == IDLE) self.OnStartDelayExpired();
  });
}

void GlobalProbeManager::OnStartDelayExpired() {
  ProbeLog::i("[Passive] start delay expired, fetching probe list (current_zone=" + current_zone_ + ")");
  // Without a host to ask or a provider to ask through, the manager stays IDLE, and a later
  // connect can try again.
  if (current_domain_.empty() || !list_provider_ || state_ != IDLE) return;
  // The state changes before Fetch because an immediate answer moves it on; setting it afterwards
  // would overwrite that result.
  state_ = FETCHING_LIST;
  std::weak_ptr<GlobalProbeManager> weak = weak_from_this();
  fetch_caller_ = std::this_thread::get_id();
  list_provider_->Fetch(current_domain_, [weak](bool success, bool enabled, const std::vector<std::string>& domains,
                                                const std::string& error) {
    std::shared_ptr<GlobalProbeManager> self = weak.lock();
    if (!self) return;
    // A provider may answer at once, inside Fetch, on the thread that already holds mutex_.
    if (self->fetch_caller_.load() == std::this_thread::get_id()) {
      self->OnListFetched(success, enabled, domains, error);
      return;
    }
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->OnListFetched(success, enabled, domains, error);
  });
  // Clearing the id matters for later answers: one that arrives on this same thread after Fetch
  // has returned no longer runs under the lock and has to take mutex_ itself.
  fetch_caller_ = std::thread::id();
}

// The cycle.

void GlobalProbeManager::OnListFetched(bool success, bool enabled, const std::vector<std::string>& domains,
                                       const std::string& error) {
  ProbeLog::d(std::string("OnListFetched success=") + (success ? "true" : "false") +
              " enable=" + (enabled ? "true" : "false") + " domain_count=" + std::to_string(domains.size()) +
              " error=" + error);
  if (shutdown_) return;
  // The disabled flag is tested before success, so it ends the cycle whatever else the answer
  // holds.
  if (!enabled) {
    ProbeLog::i("OnListFetched: probe is disabled by server, returning to IDLE");
    state_ = IDLE;
    return;
  }
  if (!success || domains.empty()) {
    ProbeLog::d("OnListFetched: empty or failed, returning to IDLE");
    state_ = IDLE;
    return;
  }
  std::vector<std::string> kept;
  for (const auto& domain : domains) {
    // Domains of the current zone are left out, so the probes measure only alternatives to it. If
    // none remain, StartProbeConnections returns to IDLE.
    if (ZoneFromProbeDomain(domain) != current_zone_) kept.push_back(domain);
    else ProbeLog::d("  filtered out (same zone): " + domain);
  }
  ProbeLog::d("OnListFetched: after filter, " + std::to_string(kept.size()) + " domains to probe");
  StartProbeConnections(kept);
}

void GlobalProbeManager::StartProbeConnections(const std::vector<std::string>& domains) {
  pending_domains_.clear();
  // A negative limit is raised to zero before the cast; as a size_t it would become huge and admit
  // every domain. With a limit of 3 and five domains, the first three are used in list order.
  const size_t limit = static_cast<size_t>(std::max<int32_t>(0, config_.max_probe_nodes));
  for (size_t i = 0; i < domains.size() && i < limit; ++i) pending_domains_.push_back(domains[i]);
  if (pending_domains_.empty()) {
    state_ = IDLE;
    return;
  }
  // Set before connections are created, because CreateProbeConnections also handles events that
  // may already move the state on.
  state_ = CREATING_CONNECTIONS;
  if (connection_factory_) CreateProbeConnections();
}

bool GlobalProbeManager::EnsureFactoryInitialized() {
  if (factory_initialized_) return true;
  ProbeLog::i("[Passive] performing factory initialization (heavy, off connection path)");
  if (connection_factory_ && !connection_factory_->Initialize()) {
    LogUtils::e("Probe", "[Passive] connection factory initialization failed");
    // The flag stays false after a failure, so the next cycle tries the initialization again;
    // after a success it is skipped for good.
    return false;
  }
  factory_initialized_ = true;
  return true;
}

void GlobalProbeManager::CreateProbeConnections() {
  if (!EnsureFactoryInitialized()) {
    LogUtils::e("Probe", "CreateProbeConnections: factory initialization failed, aborting");
    pending_domains_.clear();
    state_ = IDLE;
    return;
  }
  // Weak, not plain: a late "/probe/play" reply reports after Close, maybe after the manager is gone.
  std::weak_ptr<GlobalProbeManager> weak = weak_from_this();
  while (!pending_domains_.empty() &&
         probe_connections_.size() < static_cast<size_t>(std::max<int32_t>(0, config_.max_probe_nodes))) {
    const std::string domain = pending_domains_.front();
    // The domain leaves the queue before Create is called, so a null result uses it up instead of
    // being tried again in this loop.
    pending_domains_.pop_front();
    ProbeLog::d("CreateProbeConnections: creating for domain='" + domain + "'");
    // These callbacks may fire while Create is still running and mutex_ is held. They only queue
    // an event, so they cannot deadlock on it.
    std::shared_ptr<IProbeConnection> connection = connection_factory_->Create(
        domain,
        [weak, domain] {
          if (auto self = weak.lock()) self->OnProbeConnected(domain);
        },
        [weak, domain](const std::string& reason) {
          if (auto self = weak.lock()) self->OnProbeFailed(domain, reason);
        });
    if (connection) {
      probe_connections_.push_back(std::move(connection));
      ProbeLog::d("CreateProbeConnections: added to pool, total=" + std::to_string(probe_connections_.size()));
    } else {
      ProbeLog::d("CreateProbeConnections: Create() returned null for " + domain);
    }
  }
  // Draining after the loop lets the handlers see the full pool and an empty domain queue, which
  // they need to see before they start collecting.
  ProcessPendingEvents();
}

void GlobalProbeManager::OnProbeConnected(const std::string& domain) {
  {
    std::lock_guard<std::mutex> lock(events_mutex_);
    ProbeLog::d("OnProbeConnected (enqueue) domain=" + domain);
    // Kind 0 stands for connected and kind 1, used in OnProbeFailed, for failed;
    // ProcessPendingEvents tells them apart by this number.
    pending_events_.push_back({0, domain, ""});
  }
  PostProcessPendingEvents();
}

void GlobalProbeManager::OnProbeFailed(const std::string& domain, const std::string& reason) {
  {
    std::lock_guard<std::mutex> lock(events_mutex_);
    ProbeLog::d("OnProbeFailed (enqueue) domain=" + domain + " reason=" + reason);
    pending_events_.push_back({1, domain, reason});
  }
  PostProcessPendingEvents();
}

void GlobalProbeManager::PostProcessPendingEvents() {
  std::shared_ptr<rtc::TaskThread> thread;
  {
    std::lock_guard<std::mutex> lock(events_mutex_);
    // The pointer is copied under the lock and used outside it, so posting holds no lock and the
    // thread object stays alive meanwhile even if Shutdown clears the member.
    thread = events_thread_;
  }
  if (!thread) return;
  std::weak_ptr<GlobalProbeManager> weak = weak_from_this();
  thread->post([weak] {
    std::shared_ptr<GlobalProbeManager> self = weak.lock();
    if (!self) return;
    std::lock_guard<std::mutex> lock(self->mutex_);
    if (!self->shutdown_) self->ProcessPendingEvents();
  });
}

void GlobalProbeManager::ProcessPendingEvents() {
  std::list<ProbeEvent> events;
  {
    std::lock_guard<std::mutex> lock(events_mutex_);
    // Taking the whole list at once lets the handlers run without events_mutex_, so a connection
    // they call may queue a new event. That event waits for the task posted with it.
    events.swap(pending_events_);
  }
  for (const ProbeEvent& event : events) {
    if (event.kind == 1) HandleProbeFailed(event.domain, event.reason);
    else HandleProbeConnected(event.domain);
  }
}

void GlobalProbeManager::HandleProbeConnected(const std::string& domain) {
  ProbeLog::d("HandleProbeConnected domain=" + domain);
  for (const auto& connection : probe_connections_) {
    // The connection is looked up again because it may have left the pool or dropped since the
    // event was queued.
    if (connection->GetDomain() == domain && connection->IsConnected()) {
      // The first collection is requested now; later ones follow from the sampling timer.
      connection->CollectStats({});
      break;
    }
  }
  // Domains still waiting mean that creation has not finished, so collecting must not start yet.
  if (!pending_domains_.empty()) return;
  EnterCollecting("[Passive] all probe connections handled, entering COLLECTING_STATS");
}

void GlobalProbeManager::HandleProbeFailed(const std::string& domain, const std::string& reason) {
  ProbeLog::d("HandleProbeFailed domain=" + domain + " reason=" + reason);
  probe_connections_.remove_if([&](const std::shared_ptr<IProbeConnection>& c) { return c->GetDomain() == domain; });
  // Samples from before the failure are removed too, or the failed domain would still be ranked in
  // the report.
  stats_collector_->RemoveDomain(domain);
  if (!pending_domains_.empty()) return;
  // When the last connection has failed there is nothing to measure: the cycle ends without a
  // report and without starting a cooldown.
  if (probe_connections_.empty()) {
    state_ = IDLE;
    return;
  }
  EnterCollecting("[Passive] probe connections established (some failed), entering COLLECTING_STATS");
}

// Each handled event starts its own sampling chain and timeout; the first timeout ends the cycle.
void GlobalProbeManager::EnterCollecting(const char* why) {
  state_ = COLLECTING_STATS;
  ProbeLog::i(why);
  ScheduleStatsCollection();
  ScheduleProbeTimeout();
}

void GlobalProbeManager::ScheduleStatsCollection() {
  // Each post covers one interval; OnStatsIntervalExpired posts the next, so the chain ends when
  // the state changes.
  PostLocked(config_.stats_interval_ms, [](GlobalProbeManager& self) {
    if (self.state_ == COLLECTING_STATS) self.OnStatsIntervalExpired();
  });
}

void GlobalProbeManager::OnStatsIntervalExpired() {
  CollectAndEvaluate(clock_());
  if (state_ == COLLECTING_STATS && !shutdown_) ScheduleStatsCollection();
}

void GlobalProbeManager::CollectAndEvaluate(int64_t now) {
  ProbeLog::d("CollectAndEvaluate: probe_connections_=" + std::to_string(probe_connections_.size()));
  for (const auto& connection : probe_connections_) {
    // A connection that is still connecting or has dropped adds no sample in this round but stays
    // in the pool.
    if (!connection->IsConnected()) continue;
    ProbeStats sample = connection->GetLatestStats();
    sample.connect_time_ms = connection->GetConnectTimeMs();
    // All samples of a round get the same time, so their order within the loop does not matter to
    // the collector.
    sample.sample_time_ms = now;
    stats_collector_->Feed(connection->GetDomain(), sample);
    // The next collection is requested after the latest stats were read, so this round does not
    // wait for it.
    connection->CollectStats({});
  }
}

void GlobalProbeManager::ScheduleProbeTimeout() {
  PostLocked(config_.probe_duration_ms, [](GlobalProbeManager& self) {
    if (self.state_ == COLLECTING_STATS) self.OnProbeDurationExpired();
  });
}

void GlobalProbeManager::OnProbeDurationExpired() {
  ProbeLog::i("[Passive] probe duration expired, finalizing");
  FinalizeProbeAndReport(clock_());
}

void GlobalProbeManager::FinalizeProbeAndReport(int64_t now) {
  const std::unordered_map<std::string, double> scores = stats_collector_->GetAllQualityScores();
  // Without scores the cached report and the last finish time stay as they were, so an empty run
  // neither wipes an older result nor starts a new cooldown.
  if (scores.empty()) {
    ProbeLog::w("[Passive] FinalizeProbeAndReport: no quality data, skipping report");
    CleanupConnections();
    state_ = IDLE;
    return;
  }
  std::vector<std::pair<std::string, double>> ranked(scores.begin(), scores.end());
  // A higher score is better and comes first. The map has no order of its own, so equal scores may
  // come out either way round.
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  CachedProbeReport report;
  report.valid = true;
  report.main_zone = current_zone_;
  report.node_count = static_cast<int32_t>(ranked.size());
  for (const auto& [domain, score] : ranked) {
    // Missing aggregates become zeros instead of skipped entries, which keeps the parallel vectors
    // the same length.
    const AggregatedQuality* quality = stats_collector_->GetAggregatedQuality(domain);
    report.zones.push_back(ZoneFromProbeDomain(domain));
    report.scores.push_back(score);
    report.rtt.push_back(quality ? quality->median_rtt_ms : 0);
    report.jitter.push_back(quality ? quality->p95_jitter_ms : 0);
    report.loss.push_back(quality ? quality->max_loss_rate : 0);
    report.connect_time_ms.push_back(quality ? quality->connect_time_ms : 0);
  }
  cached_report_ = report;
  int sent = 0;
  for (const auto& entry : sessions_) {
    std::shared_ptr<IProbeSessionDelegate> delegate = entry.second.delegate.lock();
    // A session that is gone without unregistering is skipped; its entry stays until
    // UnregisterPassiveSession removes it.
    if (!delegate) continue;
    // The delegate is called with mutex_ held, so it must not call back into the manager from its
    // report method.
    SendReport(*delegate, cached_report_);
    ++sent;
  }
  ProbeLog::i("[Passive] probe report sent to " + std::to_string(sent) + " sessions, " +
              std::to_string(cached_report_.node_count) + " nodes");
  // Comes after the report is built, because the cleanup resets the collector that supplied the
  // scores and aggregates.
  CleanupConnections();
  // The finish time is set only after a successful report; the cooldown in
  // OnPassiveSessionConnected counts from it.
  last_probe_finish_ms_ = now;
  state_ = IDLE;
}

void GlobalProbeManager::SendReport(IProbeSessionDelegate& delegate, const CachedProbeReport& report) {
  // Each node gives one record. The vectors share the ranking order, so index 0 is the best score
  // and gets rank 1.
  for (int32_t i = 0; i < report.node_count; ++i) {
    IProbeSessionDelegate::ProbeQualityReport record;
    record.trigger = "periodic";
    record.main_zone = report.main_zone;
    record.zone = report.zones[i];
    record.rank = i + 1;
    record.is_main = report.zones[i] == current_zone_;
    record.node_count = report.node_count;
    record.quality_score = report.scores[i];
    record.rtt = report.rtt[i];
    record.jitter = report.jitter[i];
    record.loss = report.loss[i];
    record.connect_time_ms = report.connect_time_ms[i];
    delegate.ReportProbeQuality(record);
  }
}

void GlobalProbeManager::ReportCachedResultToSession(const std::shared_ptr<IProbeSessionDelegate>& delegate) {
  if (!delegate || !cached_report_.valid) return;
  SendReport(*delegate, cached_report_);
  ProbeLog::i("[Passive] cached probe report sent: " + std::to_string(cached_report_.node_count) + " nodes");
}

void GlobalProbeManager::CleanupConnections() {
  // Called with mutex_ held. Callbacks set off by Close only queue events, so they do not need
  // that lock. state_ is left to the callers, which go on to IDLE or SHUTDOWN.
  for (const auto& connection : probe_connections_) connection->Close();
  probe_connections_.clear();
  pending_domains_.clear();
  stats_collector_->Reset();
}

}  // namespace velksdk::probe
