#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "EmulatorRun.h"
#include "client/vorn/VornRtcClient.h"
#include "support/CountingSink.h"
#include "support/RecordingObserver.h"

namespace corvane::test {

// One emulator for a suite of leg tests; each test makes its own leg of the
// emulator's Vorn phone and journals from a clean start.
class VornLegTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // The access information the SDK host would give for the phone (base64).
  static std::string accessInfo(const std::string& room = kPad, int64_t expiresInMs = 86'400'000);
  // The same without "expires_at".
  static std::string accessInfoWithoutExpiry(const std::string& room = kPad);
  std::shared_ptr<VornRtcClient> makeLeg(const std::string& pad = kPad);
  void startLeg(const std::shared_ptr<VornRtcClient>& leg, const std::string& info = accessInfo());
  static void stopLeg(std::shared_ptr<VornRtcClient>& leg);

  // The journalled requests of the Vorn service with this method.
  static Json::Value vornRequests(const std::string& method);
  // The room's newest live session at the emulator: the one its edge streams
  // (a loaded machine can time out rounds, whose sessions the leg gives up).
  static std::string latestSession(const std::string& room = kPad);
  // The journalled deletes of one session of the room.
  static Json::Value sessionDeletes(const std::string& session, const std::string& room = kPad);
  // Sessions torn down more than once, each as "<session> deleted <n> times".
  static std::vector<std::string> sessionsDeletedTwice();
  // Control frames the edge received from the leg, in order (their texts), on
  // one session when one is named.
  static std::vector<std::string> edgeMessages(const std::string& room = kPad, const std::string& session = "");
  static void scenario(const Json::Value& update) { emulator_->control("PUT", "/vorn/scenario", update); }
  static void edge(const Json::Value& command, const std::string& room = kPad) {
    emulator_->control("POST", "/vorn/edge/" + room, command);
  }
  static bool waitUntil(const std::function<bool()>& condition,
                        std::chrono::milliseconds limit = std::chrono::seconds(20));

  static constexpr const char* kPad = "EMU0004";
  static fakes::EmulatorRun* emulator_;
  RecordingObserver observer_;
  CountingSink sink_;
  std::shared_ptr<VornRtcClient> leg_;
};

}  // namespace corvane::test
