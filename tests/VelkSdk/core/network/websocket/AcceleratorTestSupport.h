/*
 * Holds what the accelerator WebSocket tests share: a bounded wait, a recorder for client events
 * and a fixture around the emulator. A test builds a client through Client or AuthenticatedClient,
 * may attach ClientEvents to it, and waits with WaitUntil, since events can arrive on another
 * thread. SetScenario and AddFault shape what the emulator does, and Entries reads back what it
 * saw. Emulator state outlives a test, so SetUp resets faults, journal and scenario, while
 * TearDown fails the test if a secret was logged.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "../../../support/capturing_logger.h"
#include "VelkEmulator.h"
#include "core/network/websocket_client.h"

namespace velksdk::test {

// Polls a condition until it holds or the bound passes; the bound only ends a
// broken test, it is no timing claim.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds bound = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  // The condition is tested before the clock, so it is tried at least once even with a bound of
  // zero. It is called on the waiting thread, about every 5 ms.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// What a client reported through its four event callbacks.
class ClientEvents {
 public:
  // The callbacks point back to this object, so it must outlive the client's use of them. Attach
  // before connecting, or early events are missed.
  void Attach(WebSocketClient& client) {
    client.SetOnOpen([this] { Add(&opens_, std::string("open")); });
    client.SetOnClose([this](int code, const std::string& reason) {
      // Code and reason become one string, so a close with code 1000 and reason "bye" is kept as
      // "1000 bye".
      Add(&closes_, std::to_string(code) + " " + reason);
    });
    client.SetOnError([this](const std::string& message) { Add(&errors_, message); });
    // Only the action is kept; a test that needs the payload must set its own handler, not this
    // one.
    client.SetOnMessage([this](const std::string& action, const Json::Value&) {
      Add(&messages_, action);
    });
  }
  std::vector<std::string> Opens() const { return Copy(opens_); }
  std::vector<std::string> Closes() const { return Copy(closes_); }
  std::vector<std::string> Errors() const { return Copy(errors_); }
  std::vector<std::string> Messages() const { return Copy(messages_); }

 private:
  void Add(std::vector<std::string>* list, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    list->push_back(text);
  }
  // Takes the list by reference so that the copy is made under the lock; a by-value parameter
  // would be copied before the lock is held.
  std::vector<std::string> Copy(const std::vector<std::string>& list) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return list;
  }
  mutable std::mutex mutex_;
  std::vector<std::string> opens_, closes_, errors_, messages_;
};

// The emulator's accelerator, a scratch journal and a capturing logger per test.
class AcceleratorTest : public ::testing::Test {
 protected:
  // The SECRET prefix is what TearDown searches for, so a token that reaches the log fails the
  // test.
  static constexpr const char* kToken = "SECRET-ACCEL-TOKEN";

  void SetUp() override {
    emulator_ = &VelkEmulator::Shared();
    ASSERT_TRUE(emulator_->Ready()) << emulator_->Problem();
    emulator_->Control("DELETE", "/faults");
    emulator_->Control("DELETE", "/journal");
    // An empty object replaces the scenario an earlier test may have left behind.
    emulator_->Control("PUT", "/velk/accelerator", Json::Value(Json::objectValue));
    logger_ = CapturingLogger::Install(0);
  }

  void TearDown() override {
    for (const char* secret : {"SECRET", "metric_key", "ServerSession"}) {
      for (const auto& line : logger_->Matching(secret)) {
        ADD_FAILURE() << "logged " << secret << ": " << line.message;
      }
    }
    LogUtils::SetLogger(nullptr);
  }

  WebSocketConfig Config(const std::string& service = "velkAccelerator") const {
    WebSocketConfig config;
    config.uri = emulator_->Address(service);
    config.caFile = emulator_->CaFile();
    config.verbose = true;  // every frame logged: none may show a secret
    return config;
  }

  std::shared_ptr<WebSocketClient> Client(const WebSocketConfig& config) const {
    auto client = CreateWebSocketClient();
    client->SetConfig(config);
    return client;
  }

  // Connects and authenticates as the client singleton does, and waits for it.
  std::shared_ptr<WebSocketClient> AuthenticatedClient(WebSocketConfig config) {
    auto client = Client(config);
    client->Connect();
    client->ConnectAndAuthenticate(kToken);
    // EXPECT does not stop the function, so the client is returned even when authentication never
    // came; the test is then already marked as failed.
    EXPECT_TRUE(WaitUntil([&] { return client->IsAuthenticated(); }));
    return client;
  }

  void SetScenario(const Json::Value& scenario) const {
    emulator_->Control("PUT", "/velk/accelerator", scenario);
  }

  void AddFault(const std::string& action, Json::Value fault) const {
    fault["service"] = "velkAccelerator";
    // For this service the path field of a fault holds an action name, just as it does in the
    // journal entries that Entries filters.
    fault["path"] = action;
    emulator_->Control("POST", "/faults", fault);
  }

  // Accelerator journal entries of one event ("upgrade", "frame", "close"),
  // frames optionally of one action.
  std::vector<Json::Value> Entries(const std::string& event, const std::string& action = "") const {
    std::vector<Json::Value> found;
    for (const auto& entry : emulator_->Control("GET", "/journal?kind=ws&service=velkAccelerator")) {
      // Entries("frame") returns the frames of every action, in journal order; naming an action
      // keeps only the entries whose path equals it.
      if (entry["event"].asString() != event) continue;
      if (!action.empty() && entry["path"].asString() != action) continue;
      found.push_back(entry);
    }
    return found;
  }

  VelkEmulator* emulator_ = nullptr;
  std::shared_ptr<CapturingLogger> logger_;
};

}  // namespace velksdk::test
