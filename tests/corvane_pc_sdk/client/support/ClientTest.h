/*
 * Keeps one emulator running for a whole suite while each test gets its own rig and client. The
 * client is built on the first call to client(), so a test must set the rig's eventSyncMaster
 * before that call, as it is copied into the client's dependencies then.
 */
#pragma once

#include "ClientRig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace corvane::fakes {

// A test with one emulator per test process and a fresh rig per test.
class ClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    emulator_ = new EmulatorRun();
    ASSERT_TRUE(emulator_->start(CRV_CLIENT_FIXTURE));
  }
  static void TearDownTestSuite() {
    delete emulator_;
    emulator_ = nullptr;
  }
  void SetUp() override {
    // Faults and journal entries live in the emulator, which outlasts a single test.
    emulator_->clearFaults();
    emulator_->clearJournal();
    rig_ = std::make_unique<ClientRig>(*emulator_);
  }
  void TearDown() override {
    // The client goes first because it holds pointers into the rig.
    client_.reset();
    rig_.reset();
  }
  PhoneClientImpl& client() {
    if (!client_) {
      client_ = rig_->makeClient();
      client_->setSessionObserver(&rig_->observer);
    }
    return *client_;
  }
  void start(const std::string& pad, const std::string& uid) {
    PhoneConfig config = rig_->config(pad, uid);
    client().start(config);
  }
  // Starts and waits for the n-th session the rig makes.
  std::shared_ptr<ScriptedSession> startSession(const std::string& pad, const std::string& uid, size_t index = 0) {
    start(pad, uid);
    return rig_->waitForSession(index);
  }
  // Only builds the fault; it takes effect once passed to addFault.
  Json::Value tokenFault(const std::string& pad) {
    Json::Value f(Json::objectValue);
    f["service"] = "sdk";
    f["path"] = "/rtc/open/room/applyToken";
    f["padCode"] = pad;
    return f;
  }
  // On a time-out this returns the entries found so far, so the caller must still check their
  // number.
  Json::Value waitForReports(const std::string& pad, size_t count) {
    return emulator_->waitForJournal("kind=rtcMonitor&padCode=" + pad,
                                     [count](const Json::Value& e) { return e.size() >= count; });
  }

  static EmulatorRun* emulator_;
  std::unique_ptr<ClientRig> rig_;
  std::unique_ptr<PhoneClientImpl> client_;
};

}  // namespace corvane::fakes
