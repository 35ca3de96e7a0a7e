/*
 * Lets a test play the outside world of a probe cycle: the node list, the connections and the
 * session that receives reports. FakeListProvider keeps callbacks until the test answers,
 * FakeConnectionFactory hands out connections whose outcome the test triggers, and FakeSession
 * collects the reports. Their lists change inside Waiter updates, so a test can wait for the code
 * under test to reach a step before it sets off the next one. The two config builders supply fixed
 * limits, weights and times.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "TestPeer.h"
#include "core/probe/probe_connection.h"
#include "core/probe/probe_list_provider.h"
#include "core/probe/probe_session_delegate.h"

namespace velksdk::probe::test {

// Limits rtt 200 ms, jitter 50 ms, loss 0.1, connect 1000 ms; weights 0.4, 0.3, 0.1, 0.2.
inline ProbeConfig ScoringConfig() {
  ProbeConfig config;
  // The weights add up to 1 (0.4 + 0.3 + 0.1 + 0.2); changing one means changing another to keep
  // that sum.
  config.rtt_weight = 0.4;
  config.loss_weight = 0.3;
  config.connect_weight = 0.1;
  config.jitter_weight = 0.2;
  config.rtt_limit_ms = 200;
  config.jitter_limit_ms = 50;
  config.loss_limit = 0.1;
  config.connect_limit_ms = 1000;
  return config;
}

// The scoring above with a short cycle: 10 ms start delay, up to 5 nodes,
// sampled every 20 ms for 250 ms, 60 s cooldown, probe log on.
inline ProbeConfig FastCycleConfig() {
  ProbeConfig config = ScoringConfig();
  config.start_delay_ms = 10;
  config.max_probe_nodes = 5;
  // 250 ms at one sample per 20 ms gives about twelve samples.
  config.probe_duration_ms = 250;
  config.stats_interval_ms = 20;
  config.cooldown_ms = 60000;
  config.enable_probe_log = true;
  return config;
}

using rtc::test::Waiter;

// Holds each Fetch until the test answers it (as the HTTP thread would).
class FakeListProvider : public IProbeListProvider {
 public:
  void Fetch(const std::string& domain, ProbeListCallback callback) override {
    if (answerAtOnce) {
      // Runs the callback before Fetch returns and before the domain is recorded. No lock is held
      // here, so the callback may call back into this object.
      callback(atOnce.success, atOnce.enabled, atOnce.domains, "");
      waiter.update([&] { fetched.push_back(domain); });
      return;
    }
    // Domain and callback are stored together, so once WaitFetches returns for a held fetch,
    // Answer finds its callback.
    waiter.update([&] {
      fetched.push_back(domain);
      pending.push_back(std::move(callback));
    });
  }
  bool WaitFetches(size_t count, int ms = 10000) {
    // Counts fetches since construction, answered ones included, so waiting for a second fetch
    // means asking for 2.
    return waiter.waitFor([&] { return fetched.size() >= count; }, ms);
  }
  size_t Fetches() {
    std::lock_guard<std::mutex> lock(waiter.mutex());
    return fetched.size();
  }
  // Answers the oldest waiting fetch on the calling thread.
  void Answer(bool success, bool enabled, const std::vector<std::string>& domains, const std::string& error = "") {
    ProbeListCallback callback;
    {
      std::lock_guard<std::mutex> lock(waiter.mutex());
      // With nothing waiting the answer is dropped silently, so call WaitFetches first.
      if (pending.empty()) return;
      callback = std::move(pending.front());
      pending.erase(pending.begin());
    }
    // Called after the lock is released, because the callback may start another Fetch, which takes
    // the same mutex.
    callback(success, enabled, domains, error);
  }

  struct Reply {
    bool success = true, enabled = true;
    std::vector<std::string> domains;
  };
  bool answerAtOnce = false;
  Reply atOnce;
  Waiter waiter;
  std::vector<std::string> fetched;
  std::vector<ProbeListCallback> pending;
};

// A connection whose state the test sets directly. Single flags and counters are atomic, while the
// stats have a mutex so that a reader gets values from one SetStats call. Connect and Fail call
// the stored callbacks without testing them, so the creator has to have passed real ones.
class FakeConnection : public IProbeConnection {
 public:
  explicit FakeConnection(std::string domain) : domain_(std::move(domain)) {}
  std::string GetDomain() const override { return domain_; }
  // Closing wins: a Connect after Close still runs its callback, but this stays false.
  bool IsConnected() const override { return connected && !closed; }
  int64_t GetConnectTimeMs() const override { return connectTimeMs; }
  ProbeStats GetLatestStats() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return stats;
  }
  void CollectStats(std::function<void(const ProbeStats&)> callback) override {
    ++collects;
    // Answers before returning, with a copy taken under the lock and passed on after its release.
    // A call with an empty callback still adds to collects.
    if (callback) callback(GetLatestStats());
  }
  void Close() override { closed = true; }
  void SetStats(double rtt, double jitter, double loss) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The test chooses three values; the remaining two are stored as 0.
    stats = ProbeStats{rtt, jitter, loss, 0, 0};
  }

  std::atomic<bool> connected{false};
  std::atomic<bool> closed{false};
  std::atomic<int> collects{0};
  std::atomic<int64_t> connectTimeMs{0};
  std::function<void()> onConnected;
  std::function<void(const std::string&)> onFailed;

  // Reports as the peer connection would, from the calling thread.
  void Connect() {
    // Set before the callback, so that code asking IsConnected from inside it gets true.
    connected = true;
    onConnected();
  }
  // Reports the failure and leaves connected and closed as they were.
  void Fail(const std::string& reason) { onFailed(reason); }

 private:
  const std::string domain_;
  mutable std::mutex mutex_;
  ProbeStats stats;
};

class FakeConnectionFactory : public IProbeConnectionFactory {
 public:
  bool Initialize() override {
    ++initializes;
    return initializeResult;
  }
  std::shared_ptr<IProbeConnection> Create(const std::string& domain, std::function<void()> onConnected,
                                           std::function<void(const std::string&)> onFailed) override {
    // A refused domain fails inside Create, returns null and does not show up in created or order.
    if (refuse.count(domain)) {
      if (onFailed) onFailed("ProbeConnectionFactory not initialized");
      return nullptr;
    }
    auto connection = std::make_shared<FakeConnection>(domain);
    connection->onConnected = std::move(onConnected);
    connection->onFailed = std::move(onFailed);
    // A tenth of the 1000 ms connect limit in ScoringConfig.
    connection->connectTimeMs = 100;
    // Here the callback runs before the caller holds the pointer and before the connection is
    // listed in created.
    if (connectInsideCreate) connection->Connect();
    // When a domain is created twice, the map keeps the newer connection while order lists both.
    waiter.update([&] { created[domain] = connection; order.push_back(domain); });
    return connection;
  }
  std::shared_ptr<FakeConnection> Wait(const std::string& domain, int ms = 10000) {
    std::shared_ptr<FakeConnection> found;
    // The result is not needed: after a timeout the lookup below finds nothing and returns null.
    waiter.waitFor([&] { return created.count(domain) != 0; }, ms);
    std::lock_guard<std::mutex> lock(waiter.mutex());
    auto it = created.find(domain);
    return it == created.end() ? nullptr : it->second;
  }
  std::vector<std::string> Order() {
    std::lock_guard<std::mutex> lock(waiter.mutex());
    return order;
  }

  std::atomic<int> initializes{0};
  std::atomic<bool> initializeResult{true};
  std::set<std::string> refuse;
  bool connectInsideCreate = false;
  Waiter waiter;
  std::map<std::string, std::shared_ptr<FakeConnection>> created;
  std::vector<std::string> order;
};

class FakeSession : public IProbeSessionDelegate {
 public:
  FakeSession(std::string id, std::string zone) : id_(std::move(id)), zone_(std::move(zone)) {}
  std::string GetSessionId() const override { return id_; }
  std::string GetCurrentZone() const override { return zone_; }
  void ReportProbeQuality(const ProbeQualityReport& report) override {
    waiter.update([&] { reports.push_back(report); });
  }
  bool WaitReports(size_t count, int ms = 10000) {
    // Reports are not cleared between cycles, so count is a total for the session.
    return waiter.waitFor([&] { return reports.size() >= count; }, ms);
  }
  std::vector<ProbeQualityReport> Reports() {
    std::lock_guard<std::mutex> lock(waiter.mutex());
    return reports;
  }

  Waiter waiter;
  std::vector<ProbeQualityReport> reports;

 private:
  const std::string id_;
  const std::string zone_;
};

}  // namespace velksdk::probe::test
