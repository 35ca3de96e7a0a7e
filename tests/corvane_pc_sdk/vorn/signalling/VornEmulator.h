#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>
#include <string>

#include "EmulatorRun.h"
#include "VornSignaling.h"
#include "core/engine/ConfigUtil.h"
#include "core/engine/Timer.h"
#include "core/http/AsyncCurlClient.h"
#include "rtc/TaskThread.h"

namespace vorntest {

// Sanitizers' shadow memory makes the peak RSS of a test meaningless.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPeakRssMeaningful = false;
#else
inline constexpr bool kPeakRssMeaningful = true;
#endif

// One emulator, HTTP client and timer for a test suite; every test starts from the default scenario.
class VornEmulatorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    emulator_ = new corvane::fakes::EmulatorRun();
    ASSERT_TRUE(emulator_->start(CRV_EMULATOR_FIXTURE));
    corvane::ConfigUtil::instance()->setCaFile(emulator_->address("caFile"));
    http_ = new corvane::AsyncCurlClient();
    timer_ = new corvane::Timer();
    for (int i = 0; i < 4; ++i) {
      legThreads_.push_back(rtc::TaskThread::create("vorn shard " + std::to_string(i)));
      legThreads_.back()->start();
    }
  }
  // The leg threads stop first and go last: the HTTP loop and the timer may
  // still post to them (and are refused) until they are gone themselves.
  static void TearDownTestSuite() {
    for (auto& thread : legThreads_) thread->stop();
    delete http_;
    if (timer_) timer_->stop();
    delete timer_;
    legThreads_.clear();
    delete emulator_;
  }
  static rtc::TaskThread* legThread(size_t n = 0) { return legThreads_[n % legThreads_.size()].get(); }
  void SetUp() override {
    emulator_->control("DELETE", "/vorn/scenario");
    emulator_->clearFaults();
    emulator_->clearJournal();
  }

  static corvane::VornSignaling::Services services() {
    corvane::VornSignaling::Services s = corvane::VornSignaling::defaultServices();
    s.http = http_;
    s.timer = timer_;
    return s;
  }
  static std::string base() { return emulator_->address("vorn"); }
  static void scenario(const Json::Value& update) { emulator_->control("PUT", "/vorn/scenario", update); }
  static Json::Value vornRequests(const std::string& method) {
    Json::Value out(Json::arrayValue);
    for (const auto& e : emulator_->journal("kind=http&service=vorn")) {
      if (e["method"].asString() == method) out.append(e);
    }
    return out;
  }

  // Polls until the condition holds or the limit passes.
  static bool waitUntil(const std::function<bool()>& condition,
                        std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polling interval
    }
    return true;
  }

  inline static corvane::fakes::EmulatorRun* emulator_ = nullptr;
  inline static corvane::AsyncCurlClient* http_ = nullptr;
  inline static corvane::Timer* timer_ = nullptr;
  inline static std::vector<std::unique_ptr<rtc::TaskThread>> legThreads_;
};

}  // namespace vorntest
