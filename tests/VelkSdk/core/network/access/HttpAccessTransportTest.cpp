/*
 * Checks the HTTP access transport at three levels. ToTransportResponse is fed ready replies from
 * a table; the transport is then driven over a scripted wire to see which addresses get a token;
 * and AccessServiceTest runs whole AccessRequests against the emulator. In the fixture a request
 * goes from the test through its own transport to the emulator, and its answer reaches sink_,
 * where the test waits before it reads the journal. The emulator is shared between tests, so SetUp
 * clears its faults and journal, and TearDown searches the captured log for secrets.
 */
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "../../../support/capturing_logger.h"
#include "AccessTestSupport.h"
#include "VelkEmulator.h"
#include "core/network/access_request.h"
#include "core/network/http_access_transport.h"
#include "core/network/http_request_client.h"
#include "support/Fakes.h"
#include "utils/server_session.h"

namespace velksdk {
namespace {

using test::AnswerSink;
using test::VelkEmulator;

struct ConversionCase {
  const char* name;
  HttpResp reply;
  bool success;
  int code;
  const char* message;
};

TEST(HttpAccessTransportTest, RepliesBecomeTransportResponses) {
  // The expected codes fall into three groups: -1 when no usable HTTP status came back, -2 when
  // the body could not be understood, and otherwise the service's own Code. A missing Code counts
  // as 0, so 201 with {"X":1} succeeds, while 200 with Code 7 fails with 7. 99999999999 does not
  // fit a 32-bit int and must be refused rather than cut down. The 404 row has valid JSON without
  // a Code, so it shows that the status decides before the body does.
  const ConversionCase cases[] = {
      {"accepted", {200, R"({"Code":0,"X":1})", {}, "", ""}, true, 0, ""},
      {"no Code member", {201, R"({"X":1})", {}, "", ""}, true, 0, ""},
      {"service code", {200, R"({"Code":7,"Message":"nope"})", {}, "", ""}, false, 7, "nope"},
      {"service code without message", {200, R"({"Code":7})", {}, "", ""}, false, 7,
       "Server error"},
      {"message of the wrong type", {200, R"({"Code":7,"Message":{}})", {}, "", ""}, false, 7,
       "Server error"},
      {"Code as text", {200, R"({"Code":"0"})", {}, "", ""}, false, -2,
       "Malformed Code in response"},
      {"Code too large", {200, R"({"Code":99999999999})", {}, "", ""}, false, -2,
       "Malformed Code in response"},
      {"not JSON", {200, "<html>", {}, "", ""}, false, -2, "Failed to parse JSON response"},
      {"JSON but not an object", {200, "[0]", {}, "", ""}, false, -2,
       "Failed to parse JSON response"},
      {"comments allowed", {200, "/* c */ {\"Code\":0}", {}, "", ""}, true, 0, ""},
      {"not found", {404, "{}", {}, "", ""}, false, -1, "HTTP request failed with status code: 404"},
      {"transfer failure", {0, "", {}, "Couldn't connect", "refused"}, false, -1,
       "HTTP request failed: Couldn't connect [refused]"},
      {"transfer failure without detail", {0, "", {}, "Timeout was reached", ""}, false, -1,
       "HTTP request failed: Timeout was reached"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransportResponse r = HttpAccessTransport::ToTransportResponse(c.reply, 12);
    EXPECT_EQ(r.success, c.success);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.transport, "http");
    EXPECT_EQ(r.duration_ms, 12);
    // Status and body must come through unchanged on failures too: the transfer failure rows
    // expect status 0, and the "<html>" row expects its text back.
    EXPECT_EQ(r.http_status, c.reply.status_code);
    EXPECT_EQ(r.raw_body, c.reply.body);
  }
}

TEST(HttpAccessTransportTest, WithoutAClientItIsUnavailableAndAnswersAtOnce) {
  auto transport = CreateHttpAccessTransport(nullptr);
  EXPECT_FALSE(transport->IsAvailable());
  EXPECT_EQ(transport->GetTransportType(), "http");
  // A plain int is enough because the answer has to arrive before SendRequest returns; the count
  // is checked on the very next statement.
  int calls = 0;
  transport->SendRequest("https://127.0.0.1:1/play", "Play", Json::Value(), {},
                         [&](const TransportResponse& r) {
                           ++calls;
                           EXPECT_FALSE(r.success);
                           EXPECT_EQ(r.message, "HttpRequestClient not initialized");
                         });
  EXPECT_EQ(calls, 1);
  transport->Cancel();
}

// Five of the twelve addresses may be used: https to any host, and plain http to 127.x.x.x,
// localhost in any case and [::1]. The near misses matter most: 127.0.0.1.access.example only
// begins like a loopback address, and an address without a scheme has to be treated as plain http.
TEST(HttpAccessTransportTest, PlainHttpCarriesTheTokenOnlyToThisMachine) {
  const struct Case {
    const char* url;
    bool sent;
  } cases[] = {
      {"https://access.example/play", true},
      {"http://127.0.0.1:8080/play", true},
      {"http://127.9.8.7/group/play", true},
      {"http://LOCALHOST:1/play", true},
      {"http://[::1]:1/streams/play", true},
      {"http://access.example/play", false},
      {"HTTP://access.example/play", false},
      {"access.example/play", false},  // curl sends it as http
      {"http://10.0.0.1/play", false},
      {"http://127.0.0.1.access.example/play", false},
      {"http://localhost.access.example/play", false},
      {"http://[::2]/play", false},
  };
  auto logger = test::CapturingLogger::Install(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto wire = std::make_shared<test::ScriptedTransport>();
    // The wire would answer any request with success, so a refused case can only fail because the
    // transport held the request back.
    wire->script.push_back(test::ScriptedTransport::Reply(200, R"({"Code":0})"));
    auto transport = CreateHttpAccessTransport(CreateHttpClient(wire, nullptr, nullptr));
    std::mutex mutex;
    std::vector<TransportResponse> answers;
    Json::Value body;
    body["Token"] = "SECRET-TOKEN";
    transport->SendRequest(c.url, "Play", body, {{"Authorization", "Bearer SECRET-TOKEN"}},
                           [&](const TransportResponse& r) {
                             std::lock_guard<std::mutex> lock(mutex);
                             answers.push_back(r);
                           });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Takes the mutex itself, so it must not be called while the test holds it. That is why the
    // lock below is taken only after the last call.
    auto answered = [&] {
      std::lock_guard<std::mutex> lock(mutex);
      return !answers.empty();
    };
    while (!answered() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(answered()) << "no answer";
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(wire->calls.size(), c.sent ? 1u : 0u) << "requests that left the library";
    EXPECT_EQ(answers[0].success, c.sent) << answers[0].message;
    if (!c.sent) {
      EXPECT_EQ(answers[0].code, -1);
      EXPECT_EQ(answers[0].message, "HTTP request failed: plain http only to this machine");
    }
  }
  // One log line for each of the seven refused addresses in the table; a new refused row raises
  // this number.
  EXPECT_EQ(logger->Matching("plain http only to this machine").size(), 7u);
  // The token was put in both the body and the Authorization header, so a log line that shows
  // either one fails the test.
  for (const auto& line : logger->Matching("SECRET")) ADD_FAILURE() << "logged: " << line.message;
  LogUtils::SetLogger(nullptr);
}

// Against the emulator's access service over HTTPS with its test CA.
class AccessServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    emulator_ = &VelkEmulator::Shared();
    ASSERT_TRUE(emulator_->Ready()) << emulator_->Problem();
    emulator_->Control("DELETE", "/faults");
    emulator_->Control("DELETE", "/journal");
    logger_ = test::CapturingLogger::Install(0);
    worker_.start();
    sink_.WatchWorker(&worker_);
  }
  void TearDown() override {
    // The worker stops before the log is searched and the logger removed, so its tasks do not log
    // behind the search.
    worker_.stop();
    for (const char* secret : {"SECRET", "metric_key", "mk"}) {
      for (const auto& line : logger_->Matching(secret)) {
        ADD_FAILURE() << "logged " << secret << ": " << line.message;
      }
    }
    LogUtils::SetLogger(nullptr);
    // MarkBusy changes the shared emulator, and SetUp does not undo that. Only busy-1 is reset
    // here, so a test that marks another id has to restore it itself.
    emulator_->Control("PUT", "/velk/instances/busy-1", Json::Value(Json::objectValue));
  }

  std::shared_ptr<HttpAccessTransport> Transport() {
    auto transport = CreateHttpAccessTransport();
    transport->SetCaInfo(emulator_->CaFile());
    transport->SetRetryConfig(0, 30000, 1.0);
    return transport;
  }

  // Params are taken by value, so the emulator's address is filled in without touching the
  // caller's copy. Each request gets a transport of its own, so cancelling one leaves the others
  // alone.
  std::shared_ptr<AccessRequest> Request(AccessParams params) {
    auto request = std::make_shared<AccessRequest>("s1", &worker_);
    params.address = emulator_->Address("velk");
    request->SetAccessParams(params);
    request->SetTransport(Transport());
    return request;
  }

  // Each id gets its own token, for example inst-1 gets SECRET-inst-1. The shared SECRET prefix
  // lets the search in TearDown find any of them.
  static AccessParams Group(const std::vector<std::string>& ids) {
    AccessParams params(GROUP, ids, "SECRET-TOKEN");
    for (const auto& id : ids) params.token_infos.push_back({"SECRET-" + id, id});
    params.instances_info = Json::Value(Json::arrayValue);
    return params;
  }

  // Sets service and path over whatever the caller gave, so the fault is aimed at single access;
  // group access posts to /group/play instead.
  void AddPlayFault(Json::Value fault) {
    fault["service"] = "velk";
    fault["path"] = "/play";
    emulator_->Control("POST", "/faults", fault);
  }

  void MarkBusy(const std::string& id) {
    Json::Value body;
    body["busy"] = true;
    emulator_->Control("PUT", "/velk/instances/" + id, body);
  }

  VelkEmulator* emulator_ = nullptr;
  std::shared_ptr<test::CapturingLogger> logger_;
  // Members are destroyed in reverse order, so sink_ goes before worker_. TearDown must have
  // stopped the worker by then, as its tasks call into the sink.
  rtc::TaskThread worker_{"velk_access_worker"};
  AnswerSink sink_;
};

TEST_F(AccessServiceTest, SingleAccessWithProxyInfoPostsPlayWithBearerAndProxyHeader) {
  AccessParams params(SINGLE, {"inst-1"}, "SECRET-TOKEN");
  params.proxy_instance_info = "SECRET-PROXY";
  auto request = Request(params);
  request->SetRequestId("req-1");
  request->Execute("SECRET-OFFER", sink_.Callback());
  ASSERT_TRUE(sink_.WaitFor(1));
  const AccessResponse answer = sink_.Answers()[0];
  ASSERT_TRUE(answer.success) << answer.error;
  // The answer must be delivered on the worker given to the request, whichever thread finished the
  // HTTP transfer.
  EXPECT_TRUE(sink_.OnWorker()[0]);
  EXPECT_EQ(answer.transport, "http");
  EXPECT_GT(answer.app_id, 0);
  auto session = ServerSession::Parse(answer.server_session);
  ASSERT_TRUE(session.first);
  EXPECT_EQ(session.second.request_id, "req-1");

  Json::Value journal = emulator_->Journal("velk", "/play");
  ASSERT_EQ(journal.size(), 1u);
  const Json::Value& entry = journal[0];
  EXPECT_EQ(entry["method"].asString(), "POST");
  EXPECT_EQ(entry["scheme"].asString(), "https");
  EXPECT_EQ(entry["headers"]["Authorization"].asString(), "Bearer SECRET-TOKEN");
  EXPECT_EQ(entry["headers"]["Pelto-Proxy-Instance-Info"].asString(), "SECRET-PROXY");
  EXPECT_EQ(entry["headers"]["Content-Type"].asString(), "application/json");
  // Compared as text, not as parsed JSON, so this also fixes the compact form and the alphabetical
  // key order that JsonCpp writes. The proxy info is expected here as well as in the header.
  EXPECT_EQ(entry["body"].asString(),
            R"({"AndroidInstanceId":"inst-1","ClientSession":"SECRET-OFFER",)"
            R"("InstanceInfo":"SECRET-PROXY","RequestID":"req-1","Token":"SECRET-TOKEN"})");
}

TEST_F(AccessServiceTest, GroupAccessPostsGroupPlayAndNamesBusyInstances) {
  MarkBusy("busy-1");
  auto request = Request(Group({"inst-1", "busy-1"}));
  request->Execute("SECRET-OFFER", sink_.Callback());
  ASSERT_TRUE(sink_.WaitFor(1));
  const AccessResponse answer = sink_.Answers()[0];
  ASSERT_TRUE(answer.success) << answer.error;
  EXPECT_FALSE(answer.group_control_id.empty());
  // One free instance is enough for the group to succeed; the busy one is only named in the list.
  // With busy-1 alone the next test expects a failure.
  EXPECT_EQ(answer.failed_instances, std::vector<std::string>{"busy-1"});
  EXPECT_TRUE(ServerSession::Parse(answer.server_session).first);
  ASSERT_EQ(emulator_->Journal("velk", "/group/play").size(), 1u);
  EXPECT_EQ(emulator_->Journal("velk", "/play").size(), 0u);
}

TEST_F(AccessServiceTest, BusyInstanceFailsWithTheServiceMessage) {
  MarkBusy("busy-1");
  auto single = Request(AccessParams(SINGLE, {"busy-1"}, "SECRET-TOKEN"));
  auto group = Request(Group({"busy-1"}));
  single->Execute("C", sink_.Callback());
  group->Execute("C", sink_.Callback());
  ASSERT_TRUE(sink_.WaitFor(2));
  // The two requests may finish in either order, so both answers are held to the same expectations
  // and neither is matched to its request.
  for (const auto& answer : sink_.Answers()) {
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(answer.error, "instance busy");
  }
}

TEST_F(AccessServiceTest, DelayedReplyIsAwaitedAndTimed) {
  Json::Value fault;
  fault["delayMs"] = 1500;
  AddPlayFault(fault);
  auto request = Request(AccessParams(SINGLE, {"inst-1"}, "SECRET-TOKEN"));
  request->Execute("C", sink_.Callback());
  ASSERT_TRUE(sink_.WaitFor(1));
  const AccessResponse answer = sink_.Answers()[0];
  EXPECT_TRUE(answer.success) << answer.error;
  // The service holds the reply for 1500 ms, so a smaller duration would mean that the wait was
  // not fully measured.
  EXPECT_GE(answer.duration_ms, 1500);
}

TEST_F(AccessServiceTest, RedirectIsNotFollowedWithTheCredentials) {
  Json::Value fault;
  fault["action"] = "redirect";
  // 307 tells a client to repeat the same method and body at the new address, so following it
  // would hand over the token and the offer. The target is another emulator service, whose journal
  // shows whether anything arrived.
  fault["status"] = 307;
  fault["location"] = emulator_->Address("api") + "/play";
  AddPlayFault(fault);
  auto request = Request(AccessParams(SINGLE, {"inst-1"}, "SECRET-TOKEN"));
  request->Execute("C", sink_.Callback());
  ASSERT_TRUE(sink_.WaitFor(1));
  EXPECT_FALSE(sink_.Answers()[0].success);
  EXPECT_EQ(emulator_->Journal("api", "/play").size(), 0u);
}

TEST_F(AccessServiceTest, CancelledRequestNeverCallsBack) {
  Json::Value fault;
  // Both requests to /play are held for 500 ms, which leaves time to cancel the first while it is
  // still waiting for its reply.
  fault["delayMs"] = 500;
  AddPlayFault(fault);
  auto cancelled = Transport();
  int cancelledCalls = 0;
  AccessParams params(SINGLE, {"inst-1"}, "SECRET-TOKEN");
  cancelled->SendRequest(emulator_->Address("velk") + "/play", "Play", Json::Value(), {},
                         [&](const TransportResponse&) { ++cancelledCalls; });
  cancelled->Cancel();
  // A request sent after it, with the same delay, answers after it would have.
  auto request = Request(params);
  request->Execute("C", sink_.Callback());
  ASSERT_TRUE(sink_.WaitFor(1));
  // Once the later request has answered, the cancelled one would have had its turn, so the test
  // needs no fixed sleep to show that nothing came.
  EXPECT_EQ(cancelledCalls, 0);
}

}  // namespace
}  // namespace velksdk
