/*
 * Runs GlobalProbeManager through whole probe cycles, with fakes for the list service, the
 * connections and the sessions, and checks states, reports, cached replays and log text. A test
 * registers sessions, announces a connection, waits for the list fetch that follows the start
 * delay, answers it with domains, then connects or fails the fake connections by hand. Cooldown
 * time comes from a counter that the tests advance, while start delay, probe duration and sampling
 * run in real time, so what happens on the timer thread is awaited with a deadline. The manager
 * does not keep sessions alive, so a test must hold on to those that should get reports.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ProbeFakes.h"
#include "core/probe/global_probe_manager.h"
#include "core/probe/probe_list_fetcher.h"
#include "support/capturing_logger.h"

namespace velksdk::probe {
namespace {

using test::FakeConnectionFactory;
using test::FakeListProvider;
using test::FakeSession;

// Builds the name through the production mapping, so the manager can turn it back into the zone. A
// name outside that mapping, such as "plain.host", is reported whole as its own zone.
std::string Node(const std::string& zone) { return ProbeListFetcher::ZoneToDomain(zone); }

ProbeConfig Config() { return test::FastCycleConfig(); }

class VelkProbeManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { log_ = velksdk::test::CapturingLogger::Install(); }
  // Stop (joining the timer thread), then release: no task outlives the fixture.
  void TearDown() override { Release(); }
  // Does nothing without a manager, which covers the first Make and a test that has reset manager_
  // itself. Some tests have already called Shutdown, so this relies on a second call being
  // harmless.
  void Release() {
    if (manager_) manager_->Shutdown();
    manager_.reset();
  }

  // Can be called again within a test: the old manager is stopped before its fakes are replaced,
  // and fetch and connection counts start again from zero. The clock lambda captures the fixture,
  // so the manager must not read it after the fixture is gone. now_ keeps its value from one Make
  // to the next.
  void Make(ProbeConfig config = Config()) {
    Release();
    provider_ = std::make_shared<FakeListProvider>();
    factory_ = std::make_shared<FakeConnectionFactory>();
    manager_ = std::make_shared<GlobalProbeManager>(config, provider_, factory_, [this] { return now_.load(); });
  }
  // Registration also brings up the timer thread; a connection announced before it starts no
  // cycle. Keep the returned pointer, because dropping it makes the session count as gone.
  std::shared_ptr<FakeSession> Session(const std::string& id, const std::string& zone) {
    auto session = std::make_shared<FakeSession>(id, zone);
    manager_->RegisterPassiveSession(session);
    return session;
  }
  // s1 connects in zone "sh"; the list that its cycle fetches holds domains.
  bool Begin(const std::vector<std::string>& domains) {
    // Taken before the trigger, so the wait below is for this cycle's fetch even when earlier
    // cycles have already fetched.
    const size_t fetches = provider_->Fetches();
    manager_->OnPassiveSessionConnected("s1", "sh", "accel.example");
    if (!provider_->WaitFetches(fetches + 1)) return false;
    provider_->Answer(true, true, domains);
    return true;
  }
  // Looks at everything captured since the last Clear. When an earlier step may have logged the
  // same text, clear the log first, or this returns at once.
  bool WaitLog(const std::string& text, int ms = 10000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!log_->AnyContains(text)) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // rfind with position 0 matches at the start only, so "IDLE" accepts "IDLE conns=0 pending=0".
  // IDLE is also the state before a cycle starts, so wait first for something the cycle does, such
  // as its fetch. A state shorter than the 2 ms poll can be missed.
  bool WaitState(const std::string& prefix, int ms = 10000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      if (manager_->GetStateString().rfind(prefix, 0) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // One cycle with the given nodes all connected at the given round trips.
  void RunCycle(const std::string& sessionId, const std::string& zone,
                const std::vector<std::pair<std::string, double>>& nodes) {
    const size_t fetches = provider_->Fetches();
    manager_->OnPassiveSessionConnected(sessionId, zone, "accel.example");
    // A failed ASSERT leaves this helper but not the calling test, which goes on to its own waits.
    ASSERT_TRUE(provider_->WaitFetches(fetches + 1));
    std::vector<std::string> domains;
    for (const auto& node : nodes) domains.push_back(node.first);
    // Emptied while the cycle still waits for its list; otherwise Wait could return a connection
    // of an earlier cycle for the same node.
    factory_->created.clear();
    provider_->Answer(true, true, domains);
    for (const auto& node : nodes) {
      auto connection = factory_->Wait(node.first);
      ASSERT_TRUE(connection) << node.first;
      // Set before Connect, so that the first sample already finds them. The fixed values are a
      // jitter of 5 and a loss of 0.02, which leaves the round trip as the one difference between
      // nodes.
      connection->SetStats(node.second, 5, 0.02);
      connection->Connect();
    }
  }

  std::shared_ptr<velksdk::test::CapturingLogger> log_;
  // In milliseconds; stands still until a test adds to it. Atomic because the manager may read it
  // from other threads during the change.
  std::atomic<int64_t> now_{1000000};
  std::shared_ptr<FakeListProvider> provider_;
  std::shared_ptr<FakeConnectionFactory> factory_;
  std::shared_ptr<GlobalProbeManager> manager_;
};

TEST_F(VelkProbeManagerTest, CycleRanksTheNodesAndReportsToEverySession) {
  Make();
  auto one = Session("s1", "sh");
  auto two = Session("s2", "bj");
  // Listed out of order on purpose of the ranking: 150, 20 and 60 must come back as bj,
  // plain.host, gz.
  RunCycle("s1", "sh", {{Node("gz"), 150}, {Node("bj"), 20}, {"plain.host", 60}});
  ASSERT_TRUE(one->WaitReports(3));
  ASSERT_TRUE(two->WaitReports(3));
  // Having the reports does not yet prove that the cycle is over, so the state is awaited before
  // connections are checked for closing.
  ASSERT_TRUE(WaitState("IDLE"));
  for (const auto& session : {one, two}) {
    const auto reports = session->Reports();
    ASSERT_EQ(reports.size(), 3u);
    const std::vector<std::string> zones = {reports[0].zone, reports[1].zone, reports[2].zone};
    EXPECT_EQ(zones, (std::vector<std::string>{"bj", "plain.host", "gz"}));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(reports[i].trigger, "periodic");
      EXPECT_EQ(reports[i].rank, i + 1);
      EXPECT_EQ(reports[i].main_zone, "sh");
      EXPECT_EQ(reports[i].node_count, 3);
      // False for bj even in the reports to s2, which sits in bj: the comparison uses the zone of
      // the last announced connection, here "sh", and not the zone of the receiving session.
      EXPECT_FALSE(reports[i].is_main);
      EXPECT_EQ(reports[i].connect_time_ms, 100);
      EXPECT_DOUBLE_EQ(reports[i].jitter, 5);
      EXPECT_DOUBLE_EQ(reports[i].loss, 0.02);
    }
    EXPECT_DOUBLE_EQ(reports[0].rtt, 20);
    EXPECT_GT(reports[0].quality_score, reports[1].quality_score);
    EXPECT_GT(reports[1].quality_score, reports[2].quality_score);
    // rtt 20/200, jitter 5/50, loss 0.02/0.1, connect 100/1000.
    EXPECT_NEAR(reports[0].quality_score, 90 * 0.4 + 80 * 0.3 + 90 * 0.1 + 90 * 0.2, 1e-9);
  }
  for (const auto& entry : factory_->created) EXPECT_TRUE(entry.second->closed) << entry.first;
  EXPECT_EQ(manager_->GetProbeConnectionCount(), 0u);
  EXPECT_EQ(provider_->fetched, std::vector<std::string>{"accel.example"});
  EXPECT_TRUE(manager_->GetCachedReport().valid);
  EXPECT_TRUE(log_->AnyContains("[Passive] probe report sent to 2 sessions, 3 nodes"));
}

TEST_F(VelkProbeManagerTest, CurrentZoneNodesAreNeverProbedAndIsMainFollowsTheLastZone) {
  Make();
  auto one = Session("s1", "sh");
  RunCycle("s1", "sh", {{Node("bj"), 30}});
  ASSERT_TRUE(one->WaitReports(1));
  EXPECT_EQ(factory_->Order(), std::vector<std::string>{Node("bj")});

  // Only nodes of the current zone: back to IDLE without connections.
  now_ += 100000;
  manager_->OnPassiveSessionConnected("s1", "bj", "accel.example");  // cached records, then a new cycle
  ASSERT_TRUE(provider_->WaitFetches(2));
  auto cached = one->Reports();
  ASSERT_EQ(cached.size(), 2u);
  EXPECT_TRUE(cached[1].is_main);  // is_main against the zone at the time of sending
  EXPECT_EQ(cached[1].main_zone, "sh");
  provider_->Answer(true, true, {Node("bj"), Node("bj")});
  ASSERT_TRUE(WaitState("IDLE"));
  // Still the one node from the first cycle, so the second created no connection.
  EXPECT_EQ(factory_->Order().size(), 1u);
  EXPECT_TRUE(log_->AnyContains("  filtered out (same zone): " + Node("bj")));
}

// The cooldown is 60000 ms from the last report: after 10000 the log gives 50000 remaining, and
// after 70000 a new cycle may start. A connection gets the two cached records in both cases, so
// the late session holds 2 and then 4.
TEST_F(VelkProbeManagerTest, CooldownServesTheCachedReportAndThenAllowsANewCycle) {
  Make();
  auto one = Session("s1", "sh");
  // Before any report: nothing cached, no cooldown.
  manager_->OnPassiveSessionConnected("s1", "sh", "accel.example");
  EXPECT_TRUE(one->Reports().empty());
  ASSERT_TRUE(provider_->WaitFetches(1));
  provider_->Answer(true, true, {Node("bj"), Node("gz")});
  factory_->Wait(Node("bj"))->Connect();
  factory_->Wait(Node("gz"))->Connect();
  ASSERT_TRUE(one->WaitReports(2));
  ASSERT_TRUE(WaitState("IDLE"));

  auto late = Session("s3", "gz");
  now_ += 10000;
  log_->Clear();
  manager_->OnPassiveSessionConnected("s3", "gz", "accel.example");
  EXPECT_EQ(late->Reports().size(), 2u);  // synchronously, on the caller's thread
  EXPECT_TRUE(log_->AnyContains("[Passive] in cooldown period (50000ms remaining), skipping new probe"));
  EXPECT_TRUE(log_->AnyContains("[Passive] cached probe report sent: 2 nodes"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a start task would have run by now
  EXPECT_EQ(provider_->Fetches(), 1u);

  now_ += 60000;  // 70 s after the report
  manager_->OnPassiveSessionConnected("s3", "gz", "accel.example");
  EXPECT_EQ(late->Reports().size(), 4u);
  EXPECT_TRUE(provider_->WaitFetches(2));
}

// The list is left unanswered, which holds the cycle in FETCHING_LIST while the second connection
// arrives.
TEST_F(VelkProbeManagerTest, ConnectionsDuringACycleOnlyLogTheState) {
  Make();
  auto one = Session("s1", "sh");
  manager_->OnPassiveSessionConnected("s1", "sh", "accel.example");
  ASSERT_TRUE(provider_->WaitFetches(1));
  EXPECT_TRUE(manager_->IsPassiveProbing());
  manager_->OnPassiveSessionConnected("s1", "sh", "accel.example");
  EXPECT_TRUE(log_->AnyContains("[Passive] probe already in progress (state=FETCHING_LIST conns=0 pending=0), skipping trigger"));
  EXPECT_EQ(provider_->Fetches(), 1u);
}

// Both connections fall within the 100 ms delay. Zone and host are read when the delay expires,
// not when it is scheduled, so the first task already fetches for "bj" and second.example. When
// the second task runs, that cycle is waiting for its list and no further fetch follows.
TEST_F(VelkProbeManagerTest, TwoConnectionsInOneDelayRunOneCycleWithTheLastZoneAndHost) {
  ProbeConfig config = Config();
  config.start_delay_ms = 100;
  Make(config);
  auto one = Session("s1", "sh");
  auto two = Session("s2", "bj");
  manager_->OnPassiveSessionConnected("s1", "sh", "first.example");
  manager_->OnPassiveSessionConnected("s2", "bj", "second.example");
  ASSERT_TRUE(provider_->WaitFetches(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the second start task has had its turn
  EXPECT_EQ(provider_->fetched, std::vector<std::string>{"second.example"});
  EXPECT_TRUE(log_->AnyContains("current_zone=bj"));
}

TEST_F(VelkProbeManagerTest, NodeLimitCapsTheQueue) {
  struct Case {
    int32_t limit;
    size_t created;
  };
  // Five nodes are offered each time. A limit of 0 or below means no nodes, not unlimited, and 9
  // is more than there are, so 5 are created.
  for (const Case c : {Case{2, 2}, Case{0, 0}, Case{-1, 0}, Case{9, 5}}) {
    ProbeConfig config = Config();
    config.max_probe_nodes = c.limit;
    Make(config);
    auto one = Session("s1", "sh");
    manager_->OnPassiveSessionConnected("s1", "sh", "accel.example");
    ASSERT_TRUE(provider_->WaitFetches(1));
    provider_->Answer(true, true, {Node("a"), Node("b"), Node("c"), Node("d"), Node("e")});
    // Read without waiting, because Answer creates the connections before it returns. With a limit
    // of 2 the first two in list order are taken.
    EXPECT_EQ(factory_->Order().size(), c.created) << c.limit;
    if (c.created == 2) {
      EXPECT_EQ(factory_->Order(), (std::vector<std::string>{Node("a"), Node("b")}));
    }
    if (c.created == 0) {
      EXPECT_TRUE(WaitState("IDLE"));
    } else {
      // No node is ever connected here, so the cycle stays in this state with its whole queue
      // turned into connections.
      EXPECT_TRUE(WaitState("CREATING_CONNECTIONS conns=" + std::to_string(c.created) + " pending=0"));
    }
    manager_->Shutdown();
  }
}

// The first case carries a usable domain, which shows that the enabled flag wins over the list.
// The state is checked straight after Answer, as these replies end the cycle on the answering
// thread. The clock does not move before the second connection, so its fetch proves that such an
// end starts no cooldown.
TEST_F(VelkProbeManagerTest, ListRepliesThatEndTheCycle) {
  struct Case {
    const char* name;
    bool success, enabled;
    std::vector<std::string> domains;
  };
  const Case cases[] = {
      {"disabled by server", true, false, {Node("bj")}},
      {"request failed", false, false, {}},
      {"empty list", true, true, {}},
  };
  for (const Case& c : cases) {
    Make();
    auto one = Session("s1", "sh");
    manager_->OnPassiveSessionConnected("s1", "sh", "accel.example");
    ASSERT_TRUE(provider_->WaitFetches(1));
    provider_->Answer(c.success, c.enabled, c.domains);
    EXPECT_EQ(manager_->GetStateString(), "IDLE conns=0 pending=0") << c.name;
    EXPECT_TRUE(factory_->Order().empty()) << c.name;
    EXPECT_FALSE(manager_->GetCachedReport().valid) << c.name;
    // Nothing cached: the next connection schedules a new cycle at once.
    manager_->OnPassiveSessionConnected("s1", "sh", "accel.example");
    EXPECT_TRUE(provider_->WaitFetches(2)) << c.name;
  }
}

TEST_F(VelkProbeManagerTest, NoHostOrNoProviderRunsNoCycle) {
  Make();
  auto one = Session("s1", "sh");
  manager_->OnPassiveSessionConnected("s1", "sh", "");
  // No fetch will come to wait for, so the log line tells that the start task has run.
  ASSERT_TRUE(WaitLog("[Passive] start delay expired"));
  EXPECT_EQ(provider_->Fetches(), 0u);
  EXPECT_EQ(manager_->GetStateString(), "IDLE conns=0 pending=0");

  // The first half logged the same line; without this the wait below would return before the
  // second manager's delay has run.
  log_->Clear();
  // Built without provider and factory. It is not held in manager_, so the test has to shut it
  // down itself.
  auto bare = std::make_shared<GlobalProbeManager>(Config());
  auto session = std::make_shared<FakeSession>("s1", "sh");
  bare->RegisterPassiveSession(session);
  bare->OnPassiveSessionConnected("s1", "sh", "accel.example");
  ASSERT_TRUE(WaitLog("[Passive] start delay expired"));
  EXPECT_EQ(bare->GetStateString(), "IDLE conns=0 pending=0");
  EXPECT_EQ(bare->GetPassiveSessionCount(), 1u);
  bare->Shutdown();
}

// The factory is initialised while the list reply is handled, so a failure shows as IDLE right
// after Begin. It leaves no cooldown behind and is tried again in the next cycle. A refused node
// appears neither in the order nor in node_count, which is 1 for the two nodes offered.
TEST_F(VelkProbeManagerTest, FactoryFailuresAndRefusedNodes) {
  Make();
  auto one = Session("s1", "sh");
  factory_->initializeResult = false;
  ASSERT_TRUE(Begin({Node("bj")}));
  EXPECT_EQ(manager_->GetStateString(), "IDLE conns=0 pending=0");
  EXPECT_TRUE(log_->AnyContains("CreateProbeConnections: factory initialization failed, aborting"));
  EXPECT_EQ(factory_->initializes, 1);

  // The next cycle initialises again; a refused node is skipped, the others go on.
  factory_->initializeResult = true;
  factory_->refuse = {Node("bj")};
  manager_->OnPassiveSessionConnected("s1", "sh", "accel.example");
  ASSERT_TRUE(provider_->WaitFetches(2));
  provider_->Answer(true, true, {Node("bj"), Node("gz")});
  EXPECT_EQ(factory_->initializes, 2);
  EXPECT_EQ(factory_->Order(), std::vector<std::string>{Node("gz")});
  factory_->Wait(Node("gz"))->Connect();
  ASSERT_TRUE(one->WaitReports(1));
  EXPECT_EQ(one->Reports()[0].zone, "gz");
  EXPECT_EQ(one->Reports()[0].node_count, 1);
}

TEST_F(VelkProbeManagerTest, FailedNodesAreInNoRecordAndAllFailedEndsWithoutReport) {
  Make();
  auto one = Session("s1", "sh");
  ASSERT_TRUE(Begin({Node("bj"), Node("gz")}));
  factory_->Wait(Node("bj"))->Fail("ICE connection failed");
  factory_->Wait(Node("gz"))->Connect();
  ASSERT_TRUE(one->WaitReports(1));
  ASSERT_TRUE(WaitState("IDLE"));
  EXPECT_EQ(one->Reports().size(), 1u);
  EXPECT_EQ(one->Reports()[0].zone, "gz");

  // Past the 60000 ms cooldown. The connection below first replays the cached gz record, then
  // starts a cycle in which both nodes fail, so the session ends with 2 reports and the cached
  // report stays as it was.
  now_ += 100000;
  manager_->OnPassiveSessionConnected("s1", "sh", "accel.example");
  ASSERT_TRUE(provider_->WaitFetches(2));
  const auto before = manager_->GetCachedReport();
  factory_->created.clear();
  provider_->Answer(true, true, {Node("bj"), Node("gz")});
  factory_->Wait(Node("bj"))->Fail("HTTP POST /probe/play failed");
  factory_->Wait(Node("gz"))->Fail("ICE connection failed");
  ASSERT_TRUE(WaitState("IDLE conns=0"));
  EXPECT_EQ(one->Reports().size(), 2u);  // only the cached replay, no new report
  EXPECT_EQ(manager_->GetCachedReport().zones, before.zones);
}

TEST_F(VelkProbeManagerTest, EventsRaisedInsideCreateAreHandled) {
  Make();
  auto one = Session("s1", "sh");
  // The fake raises the connected event before create returns, when the manager does not yet have
  // the connection in hand. The event must not be lost, and a manager holding a plain mutex across
  // create would hang here.
  factory_->connectInsideCreate = true;
  factory_->refuse = {Node("x")};
  ASSERT_TRUE(Begin({Node("x"), Node("bj")}));
  ASSERT_TRUE(one->WaitReports(1));
  EXPECT_EQ(one->Reports()[0].zone, "bj");
}

TEST_F(VelkProbeManagerTest, ListAnsweredInsideFetchDoesNotDeadlock) {
  Make();
  // The fake replies before the fetch call returns, so the reply is handled on the stack of the
  // call that asked for it.
  provider_->answerAtOnce = true;
  provider_->atOnce.domains = {Node("bj")};
  auto one = Session("s1", "sh");
  manager_->OnPassiveSessionConnected("s1", "sh", "accel.example");
  ASSERT_TRUE(factory_->Wait(Node("bj")));
  factory_->Wait(Node("bj"))->Connect();
  ASSERT_TRUE(one->WaitReports(1));
}

// Sampling every 5000 ms cannot happen within a 20 ms probe. The node connects but yields no data,
// so nothing is reported or cached, and its connection is still closed.
TEST_F(VelkProbeManagerTest, NoSampleBeforeTheTimeoutSkipsTheReport) {
  ProbeConfig config = Config();
  config.probe_duration_ms = 20;
  config.stats_interval_ms = 5000;
  Make(config);
  auto one = Session("s1", "sh");
  ASSERT_TRUE(Begin({Node("bj")}));
  factory_->Wait(Node("bj"))->Connect();
  ASSERT_TRUE(WaitState("IDLE"));
  EXPECT_TRUE(log_->AnyContains("[Passive] FinalizeProbeAndReport: no quality data, skipping report"));
  EXPECT_TRUE(one->Reports().empty());
  EXPECT_FALSE(manager_->GetCachedReport().valid);
  EXPECT_TRUE(factory_->Wait(Node("bj"))->closed);
}

TEST_F(VelkProbeManagerTest, LastSessionLeavingCancelsTheCycle) {
  Make();
  auto one = Session("s1", "sh");
  ASSERT_TRUE(Begin({Node("bj")}));
  auto connection = factory_->Wait(Node("bj"));
  EXPECT_EQ(manager_->GetProbeConnectionCount(), 1u);
  // Cancels on the caller's thread, so the checks below need no wait.
  manager_->UnregisterPassiveSession("s1");
  EXPECT_EQ(manager_->GetStateString(), "IDLE conns=0 pending=0");
  EXPECT_TRUE(connection->closed);
  EXPECT_TRUE(log_->AnyContains("[Passive] all sessions gone, canceling probe"));
}

// The entry of the expired session stays registered, so the session count is still 2, while the
// report log counts the 1 session actually reached.
TEST_F(VelkProbeManagerTest, GoneSessionsGetNothingAndAreNotCounted) {
  Make();
  auto one = Session("s1", "sh");
  auto gone = Session("s2", "sh");
  gone.reset();
  EXPECT_EQ(manager_->GetPassiveSessionCount(), 2u);
  RunCycle("s1", "sh", {{Node("bj"), 30}});
  ASSERT_TRUE(one->WaitReports(1));
  ASSERT_TRUE(WaitState("IDLE"));
  EXPECT_TRUE(log_->AnyContains("[Passive] probe report sent to 1 sessions, 1 nodes"));
}

// Covers both ends of the manager's life. The connection before registration is logged and leaves
// the manager able to run a cycle later. After Shutdown the state stays SHUTDOWN, a registration
// is not taken up, unregistering an unknown id is harmless, and the fetch count stays at 1.
TEST_F(VelkProbeManagerTest, ShutdownIsFinal) {
  Make();
  // Before any registration there is no timer thread.
  manager_->OnPassiveSessionConnected("s0", "sh", "accel.example");
  EXPECT_TRUE(log_->AnyContains("[Passive] probe_thread_ missing in ScheduleStartDelay"));
  auto one = Session("s1", "sh");
  manager_->OnPassiveSessionConnected("s1", "sh", "accel.example");
  ASSERT_TRUE(provider_->WaitFetches(1));
  manager_->Shutdown();
  manager_->Shutdown();
  EXPECT_EQ(manager_->GetStateString(), "SHUTDOWN conns=0 pending=0");
  provider_->Answer(true, true, {Node("bj")});  // a reply after shutdown starts nothing
  EXPECT_TRUE(factory_->Order().empty());
  auto late = std::make_shared<FakeSession>("s9", "sh");
  manager_->RegisterPassiveSession(late);
  EXPECT_EQ(manager_->GetPassiveSessionCount(), 0u);
  manager_->UnregisterPassiveSession("s9");
  EXPECT_TRUE(log_->AnyContains("[Passive] session unregistered: id=s9 remaining=0"));
  manager_->OnPassiveSessionConnected("s9", "sh", "accel.example");
  EXPECT_EQ(provider_->Fetches(), 1u);
}

TEST_F(VelkProbeManagerTest, LateReportsAfterTheManagerIsGoneDoNothing) {
  Make();
  auto one = Session("s1", "sh");
  ASSERT_TRUE(Begin({Node("bj")}));
  auto connection = factory_->Wait(Node("bj"));
  // Reset without Shutdown, so closing the connections falls to the destructor. The test keeps the
  // connection and the provider alive, and the events they raise below must not reach the
  // destroyed manager.
  manager_.reset();
  EXPECT_TRUE(connection->closed);
  connection->Fail("Failed to set answer SDP for " + Node("bj"));  // a reply arriving after Close
  connection->Connect();
  provider_->Answer(true, true, {Node("gz")});
}

// ProbeLogEnabled takes no manager: the switch is shared in the process and set when a manager is
// made. The second Make turns it on again, also for tests that run afterwards.
TEST_F(VelkProbeManagerTest, LogSwitchFollowsTheConfiguration) {
  ProbeConfig quiet = Config();
  quiet.enable_probe_log = false;
  Make(quiet);
  EXPECT_FALSE(ProbeLogEnabled());
  log_->Clear();
  auto one = Session("s1", "sh");
  for (const auto& line : log_->Lines()) EXPECT_NE(line.tag, "Probe") << line.message;
  Make(Config());
  EXPECT_TRUE(ProbeLogEnabled());
}

TEST(VelkProbeManagerNamesTest, ZonesAndStateNames) {
  EXPECT_EQ(GlobalProbeManager::ZoneFromProbeDomain(Node("sh")), "sh");
  EXPECT_EQ(GlobalProbeManager::ZoneFromProbeDomain(Node("sh") + ".more"), "sh");
  EXPECT_EQ(GlobalProbeManager::ZoneFromProbeDomain("plain.example"), "plain.example");
  const std::string suffix = ProbeListFetcher::kDomainSuffix;
  // The suffix is cut before its first dot and nothing stands in front of it. The zone is then
  // empty, whereas a name without a match comes back whole, as "plain.example" does.
  EXPECT_EQ(GlobalProbeManager::ZoneFromProbeDomain(suffix.substr(0, suffix.find('.')) + ".x"), "");
  EXPECT_STREQ(GlobalProbeManager::StateName(3), "COLLECTING_STATS");
  EXPECT_STREQ(GlobalProbeManager::StateName(9), "UNKNOWN");
}

// Sessions come and go while nodes report from many threads; run under TSan.
TEST_F(VelkProbeManagerTest, ConcurrentSessionsAndReportsStaySound) {
  ProbeConfig config = Config();
  // No start delay, no cooldown and a 30 ms probe let many cycles run within the 1.5 s below.
  config.start_delay_ms = 0;
  config.probe_duration_ms = 30;
  config.stats_interval_ms = 5;
  config.cooldown_ms = 0;
  Make(config);
  provider_->answerAtOnce = true;
  for (int i = 0; i < 6; ++i) provider_->atOnce.domains.push_back(Node("z" + std::to_string(i)));
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      auto session = std::make_shared<FakeSession>("s" + std::to_string(t), "sh");
      while (!stop) {
        manager_->RegisterPassiveSession(session);
        manager_->OnPassiveSessionConnected(session->GetSessionId(), "sh", "accel.example");
        manager_->GetStateString();
        // Only the first thread unregisters, so its session comes and goes while the other two
        // register the same id again and again.
        if (t == 0) manager_->UnregisterPassiveSession(session->GetSessionId());
      }
    });
  }
  threads.emplace_back([&] {
    int n = 0;
    while (!stop) {
      std::vector<std::shared_ptr<test::FakeConnection>> connections;
      {
        // The map is copied under the factory's mutex and the events are raised after it is
        // released, since they can lead the manager back into the factory.
        std::lock_guard<std::mutex> lock(factory_->waiter.mutex());
        for (const auto& entry : factory_->created) connections.push_back(entry.second);
      }
      for (const auto& c : connections) {
        // Calls 3, 6, 9 and so on fail and the rest connect. A connection can get several events,
        // also after it was closed.
        if (++n % 3 == 0) c->Fail("ICE connection failed");
        else c->Connect();
      }
      std::this_thread::yield();
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // Called while the threads still register sessions and raise events, none of which may bring the
  // manager out of SHUTDOWN. The threads use manager_ without a lock, so they are joined before it
  // is reset.
  manager_->Shutdown();
  stop = true;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(manager_->GetStateString(), "SHUTDOWN conns=0 pending=0");
  manager_.reset();
}

}  // namespace
}  // namespace velksdk::probe
