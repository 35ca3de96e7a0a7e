#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "TestPeer.h"
#include "VelkEmulator.h"
#include "core/monitoring/global_report_scheduler.h"
#include "core/session/session_core.h"
#include "rtc/TaskThread.h"

namespace velksdk::test {

// The application's side: every event in order.
class RecordingSessionObserver : public Session::Observer {
 public:
  void onEvent(Session::Event event, const char* data) override {
    waiter_.update([&] {
      events_.push_back({event, data ? data : ""});
      times_.push_back(std::chrono::steady_clock::now());
    });
  }
  void onInstanceEvent(const char*, Session::Event, const char*) override {}

  int Count(Session::Event event) {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return CountLocked(event);
  }
  bool WaitCount(Session::Event event, int count, int ms) {
    return waiter_.waitFor([&] { return CountLocked(event) >= count; }, ms);
  }
  std::vector<std::chrono::steady_clock::time_point> AllTimes(Session::Event event) {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    std::vector<std::chrono::steady_clock::time_point> all;
    for (size_t i = 0; i < events_.size(); ++i)
      if (events_[i].first == event) all.push_back(times_[i]);
    return all;
  }
  std::vector<std::string> AllData(Session::Event event) {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    std::vector<std::string> all;
    for (const auto& e : events_)
      if (e.first == event) all.push_back(e.second);
    return all;
  }
  std::string LastData(Session::Event event) {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    for (auto it = events_.rbegin(); it != events_.rend(); ++it)
      if (it->first == event) return it->second;
    return {};
  }

 private:
  int CountLocked(Session::Event event) const {
    int n = 0;
    for (const auto& e : events_) n += e.first == event;
    return n;
  }
  rtc::test::Waiter waiter_;
  std::vector<std::pair<Session::Event, std::string>> events_;
  std::vector<std::chrono::steady_clock::time_point> times_;
};

// One session core on its own worker thread, as the session interface runs it.
class CoreHarness {
 public:
  explicit CoreHarness(std::optional<VelkSessionConfig> config = std::nullopt, WallClockMs wallClock = {})
      : worker_("VelkWorker_test"), observer(std::make_shared<RecordingSessionObserver>()) {
    // Sessions report; without a test's own metrics host they keep it in a
    // folder of their own and upload nothing.
    if (!std::getenv("VELK_REPORT_CACHE_DIR")) {
      setenv("VELK_REPORT_OFFLINE", "1", 1);
      setenv("VELK_REPORT_CACHE_DIR", ("/tmp/velk-reports-" + std::to_string(getpid())).c_str(), 1);
    }
    worker_.start();
    worker_.blockingCall([&] {
      core_ = std::make_shared<SessionCore>("test", config, &worker_, wallClock);
      core_->Init();
      core_->SetObserver(observer);
    });
  }
  ~CoreHarness() {
    worker_.blockingCall([&] {
      core_->SetObserver(nullptr);
      core_->Stop("SessionCore destroyed");
      core_.reset();
    });
    worker_.stop();
  }
  template <class F>
  auto On(F&& f) {
    return worker_.blockingCall([&] { return f(*core_); });
  }
  void Access(int type, std::vector<std::string> ids) {
    On([&](SessionCore& core) {
      auto params = std::make_unique<AccessParams>(type, ids, ids.empty() ? "token" : "token-" + ids[0]);
      params->address = VelkEmulator::Shared().Address("velkHttp");
      for (const auto& id : ids) params->token_infos.push_back({"token-" + id, id});
      core.Access(std::move(params));
    });
  }

 private:
  rtc::TaskThread worker_;
  std::shared_ptr<SessionCore> core_;

 public:
  std::shared_ptr<RecordingSessionObserver> observer;
};

// The sessions of this process upload their reports to the emulator's metrics
// host every second, cached in a folder of their own; returns that folder
// (empty when none could be made).
inline std::string StartReportUpload() {
  char pattern[] = "/tmp/velk-session-reports-XXXXXX";
  if (!mkdtemp(pattern)) return {};
  setenv("VELK_REPORT_CACHE_DIR", pattern, 1);
  unsetenv("VELK_REPORT_OFFLINE");
  ReportSchedulerOptions options;
  options.base_url = VelkEmulator::Shared().Address("velkMetricsHttp");
  options.interval_ms = 1000;
  GlobalReportScheduler::GetInstance().Configure(options);
  return pattern;
}

inline void StopReportUpload(const std::string& cacheDir) {
  GlobalReportScheduler::GetInstance().Stop();
  if (!cacheDir.empty()) std::system(("rm -rf '" + cacheDir + "'").c_str());
}

// Every event record the metrics host got so far, oldest first.
inline std::vector<Json::Value> UploadedEventRecords() {
  std::vector<Json::Value> records;
  // A copy: the reply is a temporary.
  const Json::Value documents = VelkEmulator::Shared().Control("GET", "/velk/metrics")["documents"];
  for (const Json::Value& document : documents) {
    if (document["document"]["metric"] != "cg_client_event") continue;
    for (const Json::Value& record : document["document"]["bulk"]) records.push_back(record);
  }
  return records;
}

// The emulator's media session the client connected to for an instance;
// `since`: a JournalSeq() taken before the access.
inline std::string MediaSessionOf(const std::string& instance, int64_t since = 0) {
  return VelkEmulator::Shared().ConnectedMediaSession(instance, 30000, since);
}

inline void Push(const std::string& session, const std::string& label, const std::string& text) {
  Json::Value body;
  body["label"] = label;
  body["text"] = text;
  VelkEmulator::Shared().Control("POST", "/velk/sessions/" + session + "/send", body);
}

// Texts the emulator's media session got on a channel.
inline std::vector<std::string> Received(const std::string& session, const std::string& label) {
  std::vector<std::string> texts;
  for (const auto& entry : VelkEmulator::Shared().Control("GET", "/journal?kind=velk")) {
    if (entry["what"] == "message" && entry["session"] == session && entry["label"] == label)
      texts.push_back(entry["text"].asString());
  }
  return texts;
}

}  // namespace velksdk::test
