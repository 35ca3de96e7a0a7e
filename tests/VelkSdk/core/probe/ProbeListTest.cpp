/*
 * Checks how the probe node list is requested and how the reply becomes four values: success,
 * enabled, domains and error. FetchWith scripts one reply, starts a fetcher and runs the manual
 * scheduler, so a whole exchange finishes on the test thread without waiting. Later tests cover
 * malformed bodies, calls that send nothing, logging and two fetches that overlap in the provider.
 * The last test checks how zones and node host names turn into one another and how the current
 * zone is filtered out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/network/http_request_client.h"
#include "core/probe/probe_list_fetcher.h"
#include "core/probe/probe_list_provider_impl.h"
#include "core/probe/probe_session_delegate.h"
#include "support/Fakes.h"
#include "support/capturing_logger.h"

namespace velksdk::probe {
namespace {

using test::ScriptedTransport;

// The last reported values plus a call counter, so that a missing or repeated callback shows as
// well as a wrong value.
struct ListResult {
  int calls = 0;
  bool success = false;
  bool enabled = false;
  std::vector<std::string> domains;
  std::string error;
};

ProbeListCallback Into(ListResult* result) {
  // Holds a plain pointer, so the result has to stay alive until the scheduler has run the
  // request.
  return [result](bool success, bool enabled, const std::vector<std::string>& domains, const std::string& error) {
    ++result->calls;
    result->success = success;
    result->enabled = enabled;
    result->domains = domains;
    result->error = error;
  };
}

// Builds the client on a scripted transport, a manual scheduler and a fake clock, so requests
// advance when a test calls RunAll.
class VelkProbeListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = test::CapturingLogger::Install();
    ProbeLogEnabled() = true;
    transport_ = std::make_shared<ScriptedTransport>();
    scheduler_ = std::make_shared<test::ManualScheduler>();
    client_ = CreateHttpClient(transport_, scheduler_, std::make_shared<test::FakeClock>());
    // With retries off, a 404 or 503 ends the request at its first reply, and one scripted entry
    // is enough.
    client_->SetRetryEnabled(false);
  }
  void TearDown() override { ProbeLogEnabled() = false; }

  ListResult FetchWith(const HttpResp& reply) {
    transport_->script = {reply};
    ListResult result;
    // The fetcher is a temporary and is gone before RunAll, so the pending request must not depend
    // on it.
    ProbeListFetcher("accel.example", client_).Fetch(Into(&result));
    scheduler_->RunAll();
    return result;
  }

  std::shared_ptr<test::CapturingLogger> log_;
  std::shared_ptr<ScriptedTransport> transport_;
  std::shared_ptr<test::ManualScheduler> scheduler_;
  std::shared_ptr<HttpRequestClient> client_;
};

TEST_F(VelkProbeListTest, SendsOneFixedPostToTheAcceleratorHost) {
  ListResult result = FetchWith(ScriptedTransport::Reply(200, R"({"ProbeAcceleratorServerList":["a","b"]})"));
  ASSERT_EQ(transport_->calls.size(), 1u);
  const auto& call = transport_->calls[0];
  EXPECT_EQ(call.url, "https://accel.example/probe/list");
  EXPECT_TRUE(call.isPost);
  // The request has no parameters, but the body is still an empty JSON object.
  EXPECT_EQ(call.body, "{}");
  EXPECT_EQ(call.headers.at("Content-Type"), "application/json");
  EXPECT_EQ(result.calls, 1);
  EXPECT_TRUE(result.success && result.enabled);
  EXPECT_EQ(result.domains, (std::vector<std::string>{"a", "b"}));
}

TEST_F(VelkProbeListTest, RepliesReadIntoTheFourValues) {
  struct Case {
    const char* name;
    HttpResp reply;
    bool success, enabled;
    std::vector<std::string> domains;
    std::string error;
  };
  const std::string missing = "Response missing ProbeAcceleratorServerList array";
  // Enable turns probing off just when it is the boolean false: the text "no" leaves it on. A
  // disabled reply still counts as a success, but its list is dropped, so "x" does not come
  // through. Valid JSON of the wrong shape gives the missing-array error, not a parse error.
  const Case cases[] = {
      {"404 without error text", ScriptedTransport::Reply(404), false, false, {}, "HTTP request failed:  status=404"},
      {"transport error", ScriptedTransport::Reply(0, "", "CURL error: Couldn't connect to server"), false, false,
       {}, "HTTP request failed: CURL error: Couldn't connect to server status=0"},
      {"disabled with a list", ScriptedTransport::Reply(200, R"({"Enable":false,"ProbeAcceleratorServerList":["x"]})"),
       true, false, {}, ""},
      {"Enable as text, empty list", ScriptedTransport::Reply(200, R"({"Enable":"no","ProbeAcceleratorServerList":[]})"),
       true, true, {}, ""},
      {"Enable true", ScriptedTransport::Reply(200, R"({"Enable":true,"ProbeAcceleratorServerList":["n1"]})"), true,
       true, {"n1"}, ""},
      {"non-text entries skipped", ScriptedTransport::Reply(200, R"({"ProbeAcceleratorServerList":["a",7,null,"b"]})"),
       true, true, {"a", "b"}, ""},
      {"list is one text", ScriptedTransport::Reply(200, R"({"ProbeAcceleratorServerList":"a"})"), false, false, {},
       missing},
      {"list missing", ScriptedTransport::Reply(200, R"({"Other":1})"), false, false, {}, missing},
      {"body is an array", ScriptedTransport::Reply(200, R"([1,2])"), false, false, {}, missing},
      {"body is a number", ScriptedTransport::Reply(200, "42"), false, false, {}, missing},
  };
  for (const Case& c : cases) {
    ListResult result = FetchWith(c.reply);
    EXPECT_EQ(result.calls, 1) << c.name;
    EXPECT_EQ(result.success, c.success) << c.name;
    EXPECT_EQ(result.enabled, c.enabled) << c.name;
    EXPECT_EQ(result.domains, c.domains) << c.name;
    EXPECT_EQ(result.error, c.error) << c.name;
  }
  // The log is not cleared between rows. The count of 2 comes from ["a",7,null,"b"], where the
  // number and the null are skipped.
  EXPECT_TRUE(log_->AnyContains("Fetched 2 probe domains"));
  EXPECT_TRUE(log_->AnyContains("Probe is disabled by server (Enable=false)"));
}

TEST_F(VelkProbeListTest, MalformedBodiesFailWithoutCrashing) {
  const std::string deep(1001, '[');  // past jsoncpp's nesting limit, where it throws
  // Empty text, cut-off JSON, bytes that are not UTF-8, half a literal, a missing value and deep
  // nesting, the last of these also under the key that the fetcher reads.
  for (const std::string& body : {std::string(), std::string("{"), std::string("{\"ProbeAcceleratorServerList\":["),
                                  std::string("\xff\xfe"), std::string("nul"), std::string("{\"a\":}"), deep,
                                  "{\"ProbeAcceleratorServerList\":" + deep}) {
    ListResult result = FetchWith(ScriptedTransport::Reply(200, body));
    // One callback per body, also where the parser throws: the exception has to become an ordinary
    // failure.
    EXPECT_EQ(result.calls, 1) << body;
    EXPECT_FALSE(result.success || result.enabled) << body;
    EXPECT_TRUE(result.domains.empty());
    // Compares the start alone, because the parser's own message follows it.
    EXPECT_EQ(result.error.rfind("Failed to parse JSON response: ", 0), 0u) << result.error;
  }
}

TEST_F(VelkProbeListTest, EmptyDomainAnswersAtOnceAndEmptyCallbackSendsNothing) {
  ListResult result;
  ProbeListFetcher("", client_).Fetch(Into(&result));
  EXPECT_EQ(result.calls, 1);  // before Fetch returned, no task needed
  EXPECT_FALSE(result.success || result.enabled);
  EXPECT_EQ(result.error, "accelerator_domain is empty");
  ProbeListFetcher("accel.example", client_).Fetch(nullptr);
  // Zero tasks run, so neither call queued a request: one had no host to ask, the other nobody to
  // tell.
  EXPECT_EQ(scheduler_->RunAll(), 0);
  EXPECT_TRUE(transport_->calls.empty());
}

TEST_F(VelkProbeListTest, LogsStayQuietWhileTheSwitchIsOffExceptErrors) {
  ProbeLogEnabled() = false;
  // Removes what was logged while the switch from SetUp was still on.
  log_->Clear();
  FetchWith(ScriptedTransport::Reply(503));
  // Lines under other tags are allowed; the switch is checked for the "Probe" tag.
  for (const auto& line : log_->Lines()) EXPECT_NE(line.tag, "Probe") << line.message;
}

TEST_F(VelkProbeListTest, ProviderRepliesReachTheirOwnCallbacks) {
  // The provider gets a function that returns the client, not the client itself.
  ProbeListProviderImpl provider([this] { return client_; });
  // Replies are handed out in order, so the first request gets "first" and the second gets
  // "second".
  transport_->script = {ScriptedTransport::Reply(200, R"({"ProbeAcceleratorServerList":["first"]})"),
                        ScriptedTransport::Reply(200, R"({"ProbeAcceleratorServerList":["second"]})")};
  ListResult one, two;
  provider.Fetch("accel.example", Into(&one));
  provider.Fetch("accel.example", Into(&two));  // replaces the first fetcher while its request waits
  scheduler_->RunAll();
  // A fetch lost with its replaced fetcher would leave 0 here, and crossed callbacks would show as
  // swapped domains below.
  EXPECT_EQ(one.calls, 1);
  EXPECT_EQ(two.calls, 1);
  EXPECT_EQ(one.domains, std::vector<std::string>{"first"});
  EXPECT_EQ(two.domains, std::vector<std::string>{"second"});
}

TEST(VelkProbeZoneTest, NodeHostsAndZones) {
  const std::string suffix = ProbeListFetcher::kDomainSuffix;
  // An empty zone gives an empty host, not the bare suffix.
  EXPECT_EQ(ProbeListFetcher::ZoneToDomain(""), "");
  for (const std::string zone : {"sh", "bj-2", "a"}) {
    // The round trip has to give back the same zone, also with a dash in it, as in "bj-2".
    EXPECT_EQ(ProbeListFetcher::ExtractZoneFromDomain(ProbeListFetcher::ZoneToDomain(zone)), zone);
  }
  // The bare suffix and a foreign host both give an empty zone.
  EXPECT_EQ(ProbeListFetcher::ExtractZoneFromDomain(suffix), "");
  EXPECT_EQ(ProbeListFetcher::ExtractZoneFromDomain("other.example"), "");
  const std::vector<std::string> hosts = {"sh" + suffix, "other.example", "bj" + suffix};
  // The sh host goes; other.example stays, because its empty zone differs from "sh".
  EXPECT_EQ(ProbeListFetcher::FilterCurrentZone(hosts, "sh"),
            (std::vector<std::string>{"other.example", "bj" + suffix}));
  // An empty current zone matches hosts without a zone, so this time other.example is removed and
  // both zone hosts stay.
  EXPECT_EQ(ProbeListFetcher::FilterCurrentZone(hosts, ""), (std::vector<std::string>{"sh" + suffix, "bj" + suffix}));
}

}  // namespace
}  // namespace velksdk::probe
