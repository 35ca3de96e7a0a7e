/*
 * Runs a session core against the shared emulator, with a real probe manager whose node list and
 * connections are fakes, to check how a session joins and leaves passive probing. One test follows
 * a session from access through registration, ranking and reconnect to the stop; the other expects
 * no registration when the probe is missing, disabled or released. Results are read from the
 * manager's session count, the captured log and the uploaded records. The upload runs for the
 * whole suite, while the logger is installed before each test. The probe must be configured before
 * access, because registration precedes the connected event.
 */
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "ProbeFakes.h"
#include "SessionHarness.h"
#include "VelkEmulator.h"
#include "core/probe/global_probe_manager.h"
#include "core/probe/probe_list_fetcher.h"
#include "support/capturing_logger.h"

namespace velksdk::test {
namespace {

using probe::GlobalProbeManager;
using probe::ProbeListFetcher;
using probe::test::FakeConnectionFactory;
using probe::test::FakeListProvider;
using Clock = std::chrono::steady_clock;

VelkEmulator& emulator() { return VelkEmulator::Shared(); }

// A real manager over fake node lists and probe connections.
struct ProbeRig {
  ProbeRig() : manager(std::make_shared<GlobalProbeManager>(probe::test::FastCycleConfig(), provider, factory)) {}
  // An explicit shutdown does not depend on this being the last reference to the manager.
  ~ProbeRig() { manager->Shutdown(); }

  std::shared_ptr<FakeListProvider> provider = std::make_shared<FakeListProvider>();
  std::shared_ptr<FakeConnectionFactory> factory = std::make_shared<FakeConnectionFactory>();
  // Declared last, since members are initialized in declaration order and the constructor passes
  // provider and factory to the manager.
  std::shared_ptr<GlobalProbeManager> manager;
};

class VelkSessionCoreProbeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The final 0 keeps a value that the environment already has.
    setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
    ASSERT_TRUE(emulator().Ready()) << emulator().Problem();
    cache_dir_ = StartReportUpload();
    ASSERT_FALSE(cache_dir_.empty());
  }
  static void TearDownTestSuite() { StopReportUpload(cache_dir_); }
  void SetUp() override { log_ = CapturingLogger::Install(); }

  // The uploaded "probe_quality" records of the instance's session, once there are count of them.
  static std::vector<Json::Value> WaitProbeRecords(const std::string& instance, size_t count, int ms) {
    // Looks at least once, then every 100 ms. At the deadline it returns what it has, so callers
    // must check the size.
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    std::vector<Json::Value> found;
    do {
      // The upload list is read in full on each pass; without the clear, a record would be counted
      // once per pass.
      found.clear();
      for (const Json::Value& record : UploadedEventRecords())
        if (record["event_code"] == "probe_quality" && record["host_name"] == instance) found.push_back(record);
      if (found.size() >= count) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (Clock::now() < end);
    return found;
  }

  std::shared_ptr<CapturingLogger> log_;
  static std::string cache_dir_;
};

std::string VelkSessionCoreProbeTest::cache_dir_;

// Uses the fetcher's own mapping, so the names given to the fakes match the zones expected in the
// records.
std::string Node(const std::string& zone) { return ProbeListFetcher::ZoneToDomain(zone); }

TEST_F(VelkSessionCoreProbeTest, ConnectedSessionRegistersGetsTheRankingAndUnregistersAtStop) {
  emulator().Control("DELETE", "/velk/metrics");
  // Declared before the harness, so the harness is destroyed first and the manager shuts down
  // after it.
  ProbeRig rig;
  CoreHarness harness;
  harness.On([&](SessionCore& core) { core.SetProbeConfig(true, "probe.example", rig.manager); });
  harness.Access(SINGLE, {"probe-core-1"});
  ASSERT_TRUE(harness.observer->WaitCount(Session::STATE_CONNECTED, 1, 30000));

  // Registered under its id with the server session's zone; the node list
  // comes from the access host without its scheme.
  EXPECT_EQ(rig.manager->GetPassiveSessionCount(), 1u);
  EXPECT_TRUE(log_->AnyContains("[Passive] session registered: id=test zone=emu total_sessions=1"));
  EXPECT_EQ(harness.On([](SessionCore& core) { return core.GetCurrentZone(); }), "emu");
  std::string host = emulator().Address("velkHttp");
  ASSERT_EQ(host.rfind("http://", 0), 0u) << host;
  host = host.substr(7);
  ASSERT_TRUE(rig.provider->WaitFetches(1));
  EXPECT_EQ(rig.provider->fetched, std::vector<std::string>{host});

  // The answer includes the session's own zone emu, but the records must show a node_count of 2
  // and no main node, so just gz and bj are probed.
  rig.provider->Answer(true, true, {Node("gz"), Node("emu"), Node("bj")});
  for (const auto& node : std::vector<std::pair<std::string, double>>{{Node("gz"), 150}, {Node("bj"), 20}}) {
    auto connection = rig.factory->Wait(node.first);
    ASSERT_TRUE(connection) << node.first;
    // Stats are set before Connect, so they are in place once the connection is up.
    connection->SetStats(node.second, 5, 0.02);
    connection->Connect();
  }
  const std::vector<Json::Value> records = WaitProbeRecords("probe-core-1", 2, 20000);
  ASSERT_EQ(records.size(), 2u);
  // Jitter and loss are equal, so the round trip decides: bj with 20 ranks ahead of gz with 150.
  const std::vector<std::string> zones = {"bj", "gz"};
  for (int i = 0; i < 2; ++i) {
    const Json::Value& record = records[i];
    EXPECT_EQ(record["event_result_msg"], "periodic");
    EXPECT_EQ(record["main_zone"], "emu");
    EXPECT_EQ(record["zone"], zones[i]);
    EXPECT_EQ(record["rank"], i + 1);
    EXPECT_EQ(record["is_main"], false);
    EXPECT_EQ(record["node_count"], 2);
    EXPECT_EQ(record["ct_ms"], 100);
    EXPECT_DOUBLE_EQ(record["rtt"].asDouble(), i == 0 ? 20 : 150);
    EXPECT_DOUBLE_EQ(record["jitter"].asDouble(), 5);
    EXPECT_DOUBLE_EQ(record["loss"].asDouble(), 0.02);
  }
  EXPECT_GT(records[0]["qs"].asDouble(), records[1]["qs"].asDouble());

  // A rebuilt connection registers again under the same id and, within the
  // cooldown, gets the ranking again from the manager's cache.
  harness.On([](SessionCore& core) {
    core.OnIceFailed();
    core.OnPeerFailed();
  });
  ASSERT_TRUE(harness.observer->WaitCount(Session::STATE_CONNECTED, 2, 30000));
  EXPECT_EQ(rig.manager->GetPassiveSessionCount(), 1u);
  EXPECT_TRUE(log_->AnyContains("[Passive] using cached probe result for session=test"));
  // Counts all uploads so far: two records from the first ranking and two from the cached one.
  EXPECT_EQ(WaitProbeRecords("probe-core-1", 4, 20000).size(), 4u);
  // Still one fetch, so the second ranking cost no new node list request.
  EXPECT_EQ(rig.provider->Fetches(), 1u);

  harness.On([](SessionCore& core) { core.Stop("done"); });
  // Read without waiting: the session must be unregistered by the time the stop call returns.
  EXPECT_EQ(rig.manager->GetPassiveSessionCount(), 0u);
  EXPECT_TRUE(log_->AnyContains("[Passive] session unregistered: id=test remaining=0"));
}

TEST_F(VelkSessionCoreProbeTest, SessionsWithoutAUsableProbeNeverRegister) {
  enum class Config { kNone, kDisabled, kManagerGone };
  const struct Case {
    const char* name;
    Config config;
  } cases[] = {
      {"no configuration", Config::kNone},
      {"probe disabled", Config::kDisabled},
      {"manager released", Config::kManagerGone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeRig rig;
    CoreHarness harness;
    harness.On([&](SessionCore& core) {
      if (c.config == Config::kDisabled) core.SetProbeConfig(false, "probe.example", rig.manager);
      if (c.config == Config::kManagerGone) {
        probe::ProbeConfig config;
        config.enable_probe_log = true;  // the switch is shared: keep the rig's lines
        // The block holds the sole reference here, so the manager is gone before Access unless the
        // core keeps it alive.
        auto gone = std::make_shared<GlobalProbeManager>(config);
        core.SetProbeConfig(true, "probe.example", gone);
      }
    });
    harness.Access(SINGLE, {"probe-core-none"});
    // Registration would come before the connected event, on the same thread.
    ASSERT_TRUE(harness.observer->WaitCount(Session::STATE_CONNECTED, 1, 30000));
    EXPECT_EQ(harness.On([](SessionCore& core) { return core.GetCurrentZone(); }), "");
    EXPECT_EQ(rig.manager->GetPassiveSessionCount(), 0u);
    harness.On([](SessionCore& core) { core.Stop("done"); });
    EXPECT_EQ(rig.provider->Fetches(), 0u);
    // The count above covers the rig's manager alone; a registration with the released one would
    // show up here.
    EXPECT_FALSE(log_->AnyContains("[Passive] session registered"));
    EXPECT_FALSE(log_->AnyContains("[Passive] session unregistered"));
  }
}

}  // namespace
}  // namespace velksdk::test
