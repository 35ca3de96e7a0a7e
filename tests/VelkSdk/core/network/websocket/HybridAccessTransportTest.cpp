/*
 * Exercises the transport that tries the WebSocket first and can fall back to HTTP, against an
 * emulator that records what reached it. The first two tests call static rules and need no
 * connection. The others build a hybrid around a client in a chosen state (not connected,
 * connected, authenticated), send a Play, and compare the response in a sink with the emulator's
 * records and the log. The records show which way was really taken: "frame" entries for the
 * WebSocket, "/play" entries for HTTP. Delays have to be set before the send they are meant for.
 */
#include <set>

#include <gtest/gtest.h>

#include "../access/AccessTestSupport.h"
#include "TransportTestSupport.h"
#include "core/network/access_request.h"
#include "core/network/hybrid_access_transport.h"

namespace velksdk {
namespace {

using test::ResponseSink;
using test::TransportTest;
using test::WaitUntil;

TEST(HybridAccessTransportRules, TransportErrorsAreFailuresThatNameTheWay) {
  struct Case {
    bool success;
    const char* message;
    bool transportError;
    bool timeout;
  };
  // Each timeout in the table is also a transport error, but not the other way round: "Timeout"
  // gives true and true, "network unreachable" gives true and false. A cancelled request, a
  // destroyed transport and a busy instance are neither. The row with success set shows that the
  // message counts only for failed responses. Matching goes by spelling: "Timeout", "TIMEOUT" and
  // "timeout" are recognised, "TimeOut" and "CONNECTION" are not.
  const Case cases[] = {
      {false, "Request timeout after 15000ms", true, true},
      {false, "HTTP TIMEOUT", true, true},
      {false, "WebSocket not connected", true, false},
      {false, "WebSocket client not initialized", true, false},
      {false, "Failed to send WebSocket request", true, false},
      {false, "Read failed: Connection reset by peer", true, false},
      {false, "network unreachable", true, false},
      {false, "Request cancelled", false, false},
      {false, "Transport destroyed", false, false},
      {false, "instance busy", false, false},
      {false, "Timeout", true, true},
      {true, "Request timeout after 15000ms", false, false},
      {false, "TimeOut of the CONNECTION", false, false},  // no listed spelling
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TransportResponse response;
    response.success = c.success;
    response.message = c.message;
    EXPECT_EQ(HybridAccessTransport::IsTransportError(response), c.transportError);
    EXPECT_EQ(HybridAccessTransport::IsTimeout(response), c.timeout);
  }
}

TEST(HybridAccessTransportRules, RequestIdsAreUniqueWithARisingSequence) {
  std::set<std::string> ids;
  // Starts below zero so that a first sequence number of 0 passes the strictly-greater check.
  long long last = -1;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = HybridAccessTransport::GenerateRequestId();
    EXPECT_EQ(id.rfind("hybrid-", 0), 0u);
    // The sequence is whatever follows the last hyphen, so parts between it and the prefix do not
    // matter. std::stoll throws if no digits are there, which fails the test as well.
    const long long sequence = std::stoll(id.substr(id.rfind('-') + 1));
    EXPECT_GT(sequence, last);
    last = sequence;
    ids.insert(id);
  }
  // The set drops duplicates, so 1000 entries mean that no id came twice.
  EXPECT_EQ(ids.size(), 1000u);
  // A value that names no strategy must still give a printable string, because the name goes into
  // log lines.
  EXPECT_STREQ(HybridStrategyName(static_cast<HybridStrategy>(7)), "UNKNOWN");
}

class HybridAccessTransportTest : public TransportTest {
 protected:
  std::shared_ptr<HybridAccessTransport> Hybrid(std::shared_ptr<WebSocketClient> client,
                                                int wsTimeoutMs = 15000) {
    auto webSocket = CreateWebSocketAccessTransport(std::move(client));
    // The setter is called only for a limit other than 15000. Tests that pass no limit therefore
    // run on the transport's own default, and the sixteen-second test below proves that it is
    // 15000 ms.
    if (wsTimeoutMs != 15000) webSocket->SetRequestTimeout(wsTimeoutMs);
    auto hybrid = CreateHybridAccessTransport(webSocket, Http());
    // Fallback has to be asked for: the last test finds it off on a freshly built hybrid.
    hybrid->SetAutoFallback(true);
    hybrid->SetDebugMode(true);
    return hybrid;
  }

  void Send(HybridAccessTransport& hybrid, ResponseSink& sink, const std::string& instance = "inst-1") {
    hybrid.SendRequest(PlayUrl(), "Play", PlayBody(instance), Headers(), sink.Callback());
  }
};

TEST_F(HybridAccessTransportTest, AuthenticatedWebSocketCarriesTheRequestAlone) {
  auto hybrid = Hybrid(AuthenticatedClient(Config()));
  EXPECT_EQ(hybrid->GetActiveTransportType(), "websocket");
  ResponseSink sink;
  Send(*hybrid, sink);
  ASSERT_TRUE(sink.WaitFor(1));
  EXPECT_EQ(sink.Responses()[0].transport, "websocket");
  EXPECT_TRUE(sink.Responses()[0].success);
  EXPECT_EQ(HttpPlays(), 0u);
  // This fragment is common to the log line for a fallback after a timeout and the one for a
  // fallback after another transport error, so its absence rules out both.
  EXPECT_FALSE(logger_->AnyContains("fallback. Error"));
  EXPECT_FALSE(logger_->AnyContains("Marked WebSocket request as timed out"));
}

// Through the access request, as a session uses it: the WebSocket answer comes
// after 16 s, the HTTP attempt made at 15 s answers first and alone.
TEST_F(HybridAccessTransportTest, PlayDelayedSixteenSecondsIsAnsweredOnceOverHttp) {
  // One second more than the 15000 ms limit, and for one Play only. The WebSocket attempt uses the
  // delay up, so the HTTP attempt is answered without it.
  DelayPlay(16000);
  auto hybrid = Hybrid(AuthenticatedClient(Config()));
  // Declared before the request that is given its address, so it is destroyed after that request's
  // local pointer.
  rtc::TaskThread worker("velk_hybrid_worker");
  worker.start();
  test::AnswerSink answers;
  auto request = std::make_shared<AccessRequest>("s1", &worker);
  AccessParams params(SINGLE, {"inst-1"}, kToken);
  params.address = emulator_->Address("velk");
  request->SetAccessParams(params);
  request->SetTransport(hybrid);
  const auto start = std::chrono::steady_clock::now();
  request->Execute("SECRET-OFFER", answers.Callback());
  ASSERT_TRUE(answers.WaitFor(1, std::chrono::seconds(60)));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const AccessResponse answer = answers.Answers()[0];
  EXPECT_TRUE(answer.success) << answer.error;
  EXPECT_EQ(answer.transport, "http");
  EXPECT_GE(elapsed, std::chrono::seconds(15));
  // The lower bound shows that HTTP was not tried before the timeout. The upper one shows that the
  // HTTP attempt was not delayed too: that would take about 15 + 16 = 31 s.
  EXPECT_LE(elapsed, std::chrono::seconds(21));
  EXPECT_EQ(HttpPlays(), 1u);
  EXPECT_TRUE(logger_->AnyContains(
      "WebSocket request timeout, attempting HTTP fallback. Error: Request timeout after 15000ms"));
  // The late answer is due about a second after the HTTP one. Without waiting for its log line,
  // the count of one below would prove nothing, since the second answer might still be on its way.
  ASSERT_TRUE(WaitUntil([&] {
    return logger_->AnyContains("WebSocket response arrived after timeout, discarding it. Waiting "
                                "for HTTP fallback response.");
  }));
  EXPECT_EQ(answers.Answers().size(), 1u);
  EXPECT_FALSE(logger_->AnyContains("Response discarded"));
  worker.stop();
}

TEST_F(HybridAccessTransportTest, DisconnectedWebSocketMeansHttpAtOnce) {
  auto hybrid = Hybrid(Client(Config()));
  // The client was never told to connect, so the hybrid already reports HTTP as its way before
  // anything is sent.
  EXPECT_EQ(hybrid->GetActiveTransportType(), "http");
  EXPECT_FALSE(hybrid->IsWebSocketAvailable());
  EXPECT_TRUE(hybrid->IsHttpAvailable());
  ResponseSink sink;
  Send(*hybrid, sink);
  ASSERT_TRUE(sink.WaitFor(1));
  EXPECT_EQ(sink.Responses()[0].transport, "http");
  EXPECT_TRUE(sink.Responses()[0].success) << sink.Responses()[0].message;
  EXPECT_FALSE(logger_->AnyContains("fallback. Error"));
  EXPECT_TRUE(Entries("frame").empty());
}

TEST_F(HybridAccessTransportTest, UnauthenticatedWebSocketFallsBackBeforeSendReturns) {
  auto client = Client(Config());
  client->Connect();  // connected, no token sent
  ASSERT_TRUE(WaitUntil([&] { return client->GetStatus() == Connected; }));
  auto hybrid = Hybrid(client);
  // Availability depends on the connection and not on authentication, so the WebSocket is still
  // the chosen way here and the send itself is what fails.
  EXPECT_EQ(hybrid->GetActiveTransportType(), "websocket");
  ResponseSink sink;
  Send(*hybrid, sink);
  // Checked without waiting: the refusal and the decision to fall back both happen inside
  // SendRequest. Only the HTTP answer comes later.
  EXPECT_TRUE(logger_->AnyContains(
      "WebSocket request failed with transport error, attempting HTTP fallback. Error: Failed to "
      "send WebSocket request"));
  ASSERT_TRUE(sink.WaitFor(1));
  EXPECT_EQ(sink.Responses()[0].transport, "http");
  EXPECT_TRUE(sink.Responses()[0].success);
  // The refused request must not have left a Play frame on the wire, or the service would have
  // seen the same Play twice.
  EXPECT_EQ(Entries("frame", "Play").size(), 0u);
}

TEST_F(HybridAccessTransportTest, ServiceRefusalOverTheWebSocketIsNoReasonToFallBack) {
  Json::Value busy;
  busy["busy"] = true;
  emulator_->Control("PUT", "/velk/instances/busy-1", busy);
  auto hybrid = Hybrid(AuthenticatedClient(Config()));
  ResponseSink sink;
  Send(*hybrid, sink, "busy-1");
  ASSERT_TRUE(sink.WaitFor(1));
  emulator_->Control("PUT", "/velk/instances/busy-1", Json::Value(Json::objectValue));
  // The service did answer, so success is true and the refusal shows only in the code. A
  // successful response is never a transport error, and so no HTTP attempt follows.
  EXPECT_TRUE(sink.Responses()[0].success);
  EXPECT_EQ(sink.Responses()[0].code, 40003);
  EXPECT_EQ(sink.Responses()[0].transport, "websocket");
  EXPECT_EQ(HttpPlays(), 0u);
}

TEST_F(HybridAccessTransportTest, CancelDuringAWrappedRequestMakesNoHttpAttempt) {
  DelayPlay(2000);
  auto hybrid = Hybrid(AuthenticatedClient(Config()));
  ResponseSink sink;
  Send(*hybrid, sink);
  // Waits until the Play is on the wire, so that the cancel meets a request the service already
  // has and will answer.
  ASSERT_TRUE(WaitUntil([&] { return !Entries("frame", "Play").empty(); }));
  hybrid->Cancel();
  // No wait here: Cancel delivers the failure before it returns.
  ASSERT_EQ(sink.Count(), 1u);
  EXPECT_EQ(sink.Responses()[0].message, "Request cancelled");
  EXPECT_EQ(HttpPlays(), 0u);
  // The late WebSocket answer is not a transport error: it reaches the caller once more.
  ASSERT_TRUE(sink.WaitFor(2));
  EXPECT_TRUE(sink.Responses()[1].success);
  EXPECT_EQ(HttpPlays(), 0u);
}

TEST_F(HybridAccessTransportTest, StrategiesChooseByAvailability) {
  auto hybrid = Hybrid(Client(Config()));  // WebSocket not connected
  struct Case {
    HybridStrategy strategy;
    bool available;
    const char* active;
  };
  // The order matters: the loop leaves the hybrid on WEBSOCKET_ONLY, and the send below relies on
  // that to find no way open. With the same unconnected client the other two strategies settle on
  // HTTP.
  for (const Case& c : {Case{WEBSOCKET_FIRST, true, "http"}, Case{HTTP_ONLY, true, "http"},
                        Case{WEBSOCKET_ONLY, false, "none"}}) {
    SCOPED_TRACE(HybridStrategyName(c.strategy));
    hybrid->SetStrategy(c.strategy);
    EXPECT_EQ(hybrid->GetStrategy(), c.strategy);
    EXPECT_EQ(hybrid->IsAvailable(), c.available);
    EXPECT_EQ(hybrid->GetActiveTransportType(), c.active);
  }
  ResponseSink sink;
  Send(*hybrid, sink);
  ASSERT_EQ(sink.Count(), 1u);
  const TransportResponse r = sink.Responses()[0];
  EXPECT_FALSE(r.success);
  // The code is 0 although the request failed, so a caller has to look at success before the code.
  // The transport reads "hybrid" because neither way was tried.
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.message, "No transport available");
  EXPECT_EQ(r.transport, "hybrid");
  EXPECT_TRUE(logger_->AnyContains("Strategy set to: WEBSOCKET_ONLY"));

  // The null pointer carries a type because the factory is overloaded on its argument; a bare
  // nullptr would not say which overload is meant.
  auto alone = CreateHybridAccessTransport(std::shared_ptr<HttpAccessTransport>());
  EXPECT_TRUE(logger_->AnyContains("HTTP transport is required for HybridAccessTransport"));
  EXPECT_FALSE(alone->IsAvailable());
  alone->Cancel();  // nothing active
}

TEST_F(HybridAccessTransportTest, WithoutAutomaticFallbackTheTimeOutReachesTheCaller) {
  DelayPlay(1500);
  // The limit of 300 ms runs out long before the answer at 1500 ms, so the caller's callback runs
  // twice: first with the timeout, then with the answer.
  auto hybrid = Hybrid(AuthenticatedClient(Config()), 300);
  hybrid->SetAutoFallback(false);
  ResponseSink sink;
  Send(*hybrid, sink);
  ASSERT_TRUE(sink.WaitFor(1));
  EXPECT_EQ(sink.Responses()[0].message, "Request timeout after 300ms");
  // The same timeout with fallback on would have led to an HTTP Play.
  EXPECT_EQ(HttpPlays(), 0u);
  ASSERT_TRUE(sink.WaitFor(2));  // and its late answer after it, unfiltered
  EXPECT_TRUE(sink.Responses()[1].success);
}

TEST_F(HybridAccessTransportTest, BuiltFromTheClientAloneItHasBothTransports) {
  auto hybrid = CreateHybridAccessTransport(AuthenticatedClient(Config()));
  EXPECT_TRUE(hybrid->GetWebSocketTransport() != nullptr);
  EXPECT_TRUE(hybrid->GetHttpTransport() != nullptr);
  EXPECT_FALSE(hybrid->IsAutoFallbackEnabled());
  EXPECT_EQ(hybrid->GetTransportType(), "hybrid");
  // Taking the WebSocket transport away at run time leaves a working hybrid that goes over HTTP.
  hybrid->SetWebSocketTransport(nullptr);
  EXPECT_EQ(hybrid->GetActiveTransportType(), "http");
  // A null client gives a hybrid without a WebSocket transport, not one whose WebSocket transport
  // holds a null client.
  EXPECT_FALSE(CreateHybridAccessTransport(std::shared_ptr<WebSocketClient>())
                   ->GetWebSocketTransport());
}

}  // namespace
}  // namespace velksdk
