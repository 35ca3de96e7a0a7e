/*
 * Checks how a probe connection is set up over HTTP: the offer goes out in a POST, the reply's
 * session yields an answer, and the connection ends in a connected or a failed callback.
 * ProbeHostTransport supplies the replies, scripted per test or, with a node set, good enough to
 * connect. Outcome gathers the callbacks so that the test thread can wait for the end of an
 * attempt. The factory has to be initialized before Create, which the first test shows by leaving
 * that out. The last test puts the manager, list provider and factory together and checks the
 * ranked reports.
 */
#include <gtest/gtest.h>

#include <sstream>

#include <json/reader.h>
#include <json/value.h>

#include "ProbeFakes.h"
#include "ProbeNode.h"
#include "core/probe/global_probe_manager.h"
#include "core/probe/probe_connection_factory_impl.h"
#include "core/probe/probe_list_fetcher.h"
#include "core/probe/probe_list_provider_impl.h"
#include "support/capturing_logger.h"
#include "utils/base64_utils.h"

namespace velksdk::probe {
namespace {

using test::ProbeHostTransport;

// Drops the parse status and error text, so a caller notices bad JSON through the fields it then
// checks.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::istringstream in(text);
  std::string errors;
  Json::parseFromStream(builder, in, &value, &errors);
  return value;
}

std::string B64(const std::string& text) { return Base64Utils::Base64Encode(text); }

// What one connection reported through its two callbacks.
struct Outcome {
  rtc::test::Waiter waiter;
  int connected = 0;
  std::vector<std::string> failures;

  // Both returned callbacks capture this, so the Outcome has to outlive the connection's last
  // report.
  std::function<void()> OnConnected() {
    return [this] { waiter.update([&] { ++connected; }); };
  }
  std::function<void(const std::string&)> OnFailed() {
    return [this](const std::string& reason) { waiter.update([&] { failures.push_back(reason); }); };
  }
  bool WaitEnd(int ms = 20000) {
    // Either ending counts, so a test still has to check which one it got.
    return waiter.waitFor([&] { return connected > 0 || !failures.empty(); }, ms);
  }
};

// Gives each test its own host and an uninitialized factory, so a test calls Initialize itself.
// The log is captured because several causes of failure show up there and not in the callback.
class VelkProbeConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = velksdk::test::CapturingLogger::Install();
    ProbeLogEnabled() = true;
    host_ = std::make_shared<ProbeHostTransport>();
    factory_ = std::make_unique<ProbeConnectionFactoryImpl>(host_->Clients());
  }
  // The switch lives outside the fixture, so it is put back for the tests that run later in the
  // process.
  void TearDown() override { ProbeLogEnabled() = false; }

  std::shared_ptr<velksdk::test::CapturingLogger> log_;
  std::shared_ptr<ProbeHostTransport> host_;
  std::unique_ptr<ProbeConnectionFactoryImpl> factory_;
};

TEST_F(VelkProbeConnectionTest, CreateBeforeInitializeFailsOnce) {
  Outcome outcome;
  EXPECT_EQ(factory_->Create("n.node", outcome.OnConnected(), outcome.OnFailed()), nullptr);
  // Read without a wait: the failure callback has to run before Create returns.
  EXPECT_EQ(outcome.failures, std::vector<std::string>{"ProbeConnectionFactory not initialized"});
  // Empty callbacks have to be tolerated on this path as well.
  EXPECT_EQ(factory_->Create("n.node", nullptr, nullptr), nullptr);
  EXPECT_TRUE(log_->AnyContains("Create() called but factory not initialized"));
  EXPECT_TRUE(host_->Calls().empty());
  ASSERT_TRUE(factory_->Initialize());
  // A repeated Initialize reports success again.
  EXPECT_TRUE(factory_->Initialize());
}

TEST_F(VelkProbeConnectionTest, PlayRequestCarriesTheOfferOnce) {
  ASSERT_TRUE(factory_->Initialize());
  // A 503 ends the attempt quickly; what matters here is the request that was sent.
  host_->playReply = [](const std::string&) { return ProbeHostTransport::Reply(503); };
  Outcome outcome;
  auto connection = factory_->Create("n1.node:8443", outcome.OnConnected(), outcome.OnFailed());
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection->GetDomain(), "n1.node:8443");
  ASSERT_TRUE(outcome.WaitEnd());
  const auto calls = host_->Calls();
  ASSERT_EQ(calls.size(), 1u);  // one attempt, no retry
  EXPECT_EQ(calls[0].url, "https://n1.node:8443/probe/play");
  EXPECT_EQ(calls[0].timeoutMs, ProbeConnectionFactoryImpl::kPlayTimeoutMs);
  EXPECT_EQ(calls[0].headers.at("Content-Type"), "application/json");
  EXPECT_EQ(calls[0].headers.count("Authorization"), 0u);
  const Json::Value body = Parse(calls[0].body);
  EXPECT_EQ(body["Streaming"].asString(), "open");
  const std::string id = body["RequestID"].asString();
  EXPECT_EQ(id.size(), 36u);
  // In the 36-character UUID form, index 14 follows eight digits, a dash, four digits and a dash,
  // and holds the version digit, here 4 for a random id.
  EXPECT_EQ(id[14], '4');
  // The session travels as Base64 text inside the JSON body, so it takes a decode and a second
  // parse to see the offer.
  const Json::Value session = Parse(Base64Utils::Base64Decode(body["ClientSession"].asString()));
  EXPECT_EQ(session["deviceInfo"]["platform"].asString(), "pc");
  EXPECT_EQ(session["sdkType"].asString(), "Android");
  EXPECT_EQ(session["type"].asString(), "offer");
  EXPECT_EQ(session["sdp"].asString().rfind("v=0", 0), 0u);
  // JSON escapes line breaks inside strings, so a raw one would come from indented output.
  EXPECT_EQ(calls[0].body.find('\n'), std::string::npos);
  // The reply has no error text, so nothing stands between the colon and " status=503", which
  // leaves two spaces.
  EXPECT_EQ(outcome.failures, std::vector<std::string>{"HTTP POST /probe/play failed for n1.node:8443:  status=503"});
  EXPECT_FALSE(connection->IsConnected());
  EXPECT_EQ(connection->GetConnectTimeMs(), 0);
  EXPECT_DOUBLE_EQ(connection->GetLatestStats().rtt_ms, 0);
  EXPECT_EQ(log_->Matching("\"ClientSession\"").size(), 0u);  // the body is logged by size only
}

TEST_F(VelkProbeConnectionTest, UnusableRepliesCloseTheConnection) {
  // Transport failures carry their own text into the callback. The other rows share one general
  // callback text, and the log tells their causes apart.
  struct Case {
    const char* name;
    HttpResp reply;
    std::string log;  // the specific error, "" for transport failures
    bool transport;
  };
  const std::string sdp = "v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\n";
  const Case cases[] = {
      {"transport error", ProbeHostTransport::Reply(0, "", "CURL error: Timeout was reached"), "", true},
      {"not JSON", ProbeHostTransport::Reply(200, "{oops"), "Failed to parse /probe/play response JSON: ", false},
      {"array body", ProbeHostTransport::Reply(200, "[1]"), "Failed to parse /probe/play response JSON: ", false},
      // Past jsoncpp's nesting limit, where it throws.
      {"nested too deep", ProbeHostTransport::Reply(200, std::string(1001, '[')),
       "Failed to parse /probe/play response JSON: ", false},
      {"session nested too deep",
       ProbeHostTransport::Reply(200, "{\"ServerSession\":\"" + B64(R"({"sdp":)" + std::string(1001, '[')) + "\"}"),
       "Failed to parse ServerSession JSON: ", false},
      {"refused without message", ProbeHostTransport::Reply(200, R"({"Code":1001})"),
       "/probe/play 返回错误: Code=1001 Message=unknown", false},
      {"refused with message", ProbeHostTransport::Reply(200, R"({"Code":7,"Message":"busy"})"),
       "/probe/play 返回错误: Code=7 Message=busy", false},
      {"session is an object", ProbeHostTransport::Reply(200, R"({"Code":0,"ServerSession":{"sdp":"v=0"}})"),
       "/probe/play response missing ServerSession field", false},
      {"session missing", ProbeHostTransport::Reply(200, R"({})"), "/probe/play response missing ServerSession field",
       false},
      {"session empty", ProbeHostTransport::Reply(200, R"({"ServerSession":""})"), "/probe/play ServerSession is empty",
       false},
      {"session not Base64", ProbeHostTransport::Reply(200, R"({"ServerSession":"!!!!"})"),
       "Failed to Base64 decode ServerSession", false},
      {"session not JSON", ProbeHostTransport::Reply(200, "{\"ServerSession\":\"" + B64("{bad") + "\"}"),
       "Failed to parse ServerSession JSON: ", false},
      {"no sdp", ProbeHostTransport::Reply(200, "{\"ServerSession\":\"" + B64(R"({"sdp":5})") + "\"}"),
       "ServerSession missing sdp field", false},
  };
  ASSERT_TRUE(factory_->Initialize());
  for (const Case& c : cases) {
    // Capturing the row by reference works because the table outlives the loop and the handler is
    // replaced on the next pass.
    host_->playReply = [&c](const std::string&) { return c.reply; };
    // Several rows expect the same log text, so without this a row could pass on a line left by
    // the one before.
    log_->Clear();
    Outcome outcome;
    auto connection = factory_->Create("n.node", outcome.OnConnected(), outcome.OnFailed());
    ASSERT_TRUE(connection) << c.name;
    ASSERT_TRUE(outcome.WaitEnd()) << c.name;
    // Closing after the failure must not report a second one.
    ASSERT_EQ(outcome.failures.size(), 1u) << c.name;
    if (c.transport) {
      EXPECT_EQ(outcome.failures[0], "HTTP POST /probe/play failed for n.node: CURL error: Timeout was reached status=0");
    } else {
      EXPECT_EQ(outcome.failures[0], "Failed to parse answer SDP from /probe/play response for n.node") << c.name;
      EXPECT_TRUE(log_->AnyContains(c.log)) << c.name;
    }
    EXPECT_TRUE(log_->AnyContains("Closing probe connection to n.node")) << c.name;
    EXPECT_EQ(outcome.connected, 0);
  }
  // A reply without "Code" counts as success: its answer is applied (and then refused here).
  host_->playReply = [&](const std::string&) {
    // The session decodes and has a text sdp, so the parsing checks pass and the failure moves on
    // to applying the answer, which has a different callback text.
    return ProbeHostTransport::Reply(200, "{\"ServerSession\":\"" + B64("{\"sdp\":\"garbage\"}") + "\"}");
  };
  Outcome outcome;
  // The returned pointer is dropped at the end of this statement, and the outcome still has to
  // arrive.
  ASSERT_TRUE(factory_->Create("n.node", outcome.OnConnected(), outcome.OnFailed()));
  ASSERT_TRUE(outcome.WaitEnd());
  EXPECT_EQ(outcome.failures, std::vector<std::string>{"Failed to set answer SDP for n.node"});
  // The length is that of "garbage", 7 characters, which shows that the sdp was read out of the
  // session unchanged.
  EXPECT_TRUE(log_->AnyContains("Got answer SDP for n.node (length=7)"));
}

TEST_F(VelkProbeConnectionTest, ReplyAfterCloseIsRefused) {
  ASSERT_TRUE(factory_->Initialize());
  host_->node = std::make_shared<test::ProbeNode>();
  // Replies are held back so that Close can fall between the request and its answer.
  host_->Hold();
  Outcome outcome;
  auto connection = factory_->Create("late.node", outcome.OnConnected(), outcome.OnFailed());
  ASSERT_TRUE(connection);
  // Without this wait Close might run before the request reached the host, and the test would
  // cover a different order.
  ASSERT_TRUE(host_->WaitCalls(1));
  connection->Close();
  connection.reset();  // the pending reply keeps what it needs
  host_->Release();
  ASSERT_TRUE(outcome.WaitEnd());
  // The text is that of an answer that was read but could not be applied, so the reply got through
  // parsing and was stopped at the closed connection.
  EXPECT_EQ(outcome.failures, std::vector<std::string>{"Failed to set answer SDP for late.node"});
  EXPECT_EQ(outcome.connected, 0);
}

TEST_F(VelkProbeConnectionTest, ConnectsThroughPlayAndSamples) {
  ASSERT_TRUE(factory_->Initialize());
  host_->node = std::make_shared<test::ProbeNode>();
  Outcome outcome;
  auto connection = factory_->Create("live.node", outcome.OnConnected(), outcome.OnFailed());
  ASSERT_TRUE(connection);
  ASSERT_TRUE(outcome.WaitEnd());
  // The streamed text is evaluated when the assertion fails, and then failures has a first
  // element.
  ASSERT_TRUE(outcome.failures.empty()) << outcome.failures[0];
  EXPECT_TRUE(connection->IsConnected());
  EXPECT_GT(connection->GetConnectTimeMs(), 0);
  EXPECT_TRUE(log_->AnyContains("Probe connection setup complete for live.node"));
  rtc::test::Waiter waiter;
  bool got = false;
  connection->CollectStats([&](const ProbeStats& stats) {
    // The sample may come from another thread, so the flag is set through the waiter.
    waiter.update([&] { got = stats.connect_time_ms > 0; });
  });
  EXPECT_TRUE(waiter.waitFor([&] { return got; }, 10000));
  connection.reset();  // destroying closes
  EXPECT_TRUE(log_->AnyContains("Closing probe connection to live.node"));
}

// The whole probe as it would run: list from the accelerator host, one real
// probe connection per node, samples from live connections, ranked records.
TEST_F(VelkProbeConnectionTest, ManagerProbesLiveNodesEndToEnd) {
  host_->node = std::make_shared<test::ProbeNode>();
  Json::Value list(Json::objectValue);
  // Three nodes are listed, but sh is the session's own zone, so bj and gz are left to probe.
  for (const char* zone : {"sh", "bj", "gz"}) list["ProbeAcceleratorServerList"].append(ProbeListFetcher::ZoneToDomain(zone));
  host_->listReply = ProbeHostTransport::Reply(200, list.toStyledString());
  // Live connections: a longer cycle.
  ProbeConfig config = test::FastCycleConfig();
  // Two nodes remain, so a cap of 4 cuts none of them off.
  config.max_probe_nodes = 4;
  // 1500 ms at one sample per 200 ms leaves room for about seven samples a node, where the 250 ms
  // of the fast cycle could pass before a live connection is up.
  config.probe_duration_ms = 1500;
  config.stats_interval_ms = 200;
  auto manager = std::make_shared<GlobalProbeManager>(
      config, std::make_shared<ProbeListProviderImpl>(host_->Clients()),
      std::make_shared<ProbeConnectionFactoryImpl>(host_->Clients()));
  auto session = std::make_shared<test::FakeSession>("s1", "sh");
  manager->RegisterPassiveSession(session);
  // The third argument is the host that the list request goes to, as the first recorded URL
  // confirms below.
  manager->OnPassiveSessionConnected("s1", "sh", "accel.example");
  ASSERT_TRUE(session->WaitReports(2, 40000)) << manager->GetStateString();
  const auto reports = session->Reports();
  // Measured quality decides which node comes first, so zones are compared as a set while ranks
  // are checked by position.
  std::set<std::string> zones;
  for (const auto& report : reports) {
    zones.insert(report.zone);
    EXPECT_EQ(report.node_count, 2);
    EXPECT_EQ(report.main_zone, "sh");
    EXPECT_GT(report.connect_time_ms, 0);
    EXPECT_GT(report.quality_score, 0);
  }
  EXPECT_EQ(zones, (std::set<std::string>{"bj", "gz"}));
  EXPECT_EQ(reports[0].rank, 1);
  EXPECT_EQ(reports[1].rank, 2);
  const auto calls = host_->Calls();
  // One list request and one play request for each of the two nodes; the main zone's node gets
  // none.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].url, "https://accel.example/probe/list");
  EXPECT_EQ(host_->node->Peers(), 2u);
  manager->Shutdown();
  // Read straight after Shutdown, so the connections have to be gone by the time it returns.
  EXPECT_EQ(manager->GetProbeConnectionCount(), 0u);
}

}  // namespace
}  // namespace velksdk::probe
