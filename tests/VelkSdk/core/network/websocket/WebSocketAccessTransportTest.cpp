/*
 * Tests the transport that turns a WebSocket client's replies into responses for a callback:
 * refusals, service codes, timeouts, cancelling, destruction and many requests at once. A request
 * is tracked in two places, the transport and the client below it. A timeout or a cancel empties
 * the transport's list, while the client still holds its callback, and so a late answer reaches
 * the caller as a second call. Only destroying the transport cuts that path. Tests wait for the
 * Play frame to be recorded before they cancel or destroy, so that the request is really under
 * way.
 */
#include <algorithm>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "TransportTestSupport.h"
#include "core/network/websocket_access_transport.h"

namespace velksdk {
namespace {

using test::ResponseSink;
using test::TransportTest;
using test::WaitUntil;

class WebSocketAccessTransportTest : public TransportTest {
 protected:
  void Send(WebSocketAccessTransport& transport, const std::string& instance, ResponseSink& sink) {
    transport.SendRequest(PlayUrl(), "Play", PlayBody(instance), Headers(), sink.Callback());
  }
};

TEST_F(WebSocketAccessTransportTest, RefusalsAnswerAtOnceOnTheCallersThread) {
  auto unauthenticated = Client(Config());
  unauthenticated->Connect();  // connected, no token sent
  ASSERT_TRUE(WaitUntil([&] { return unauthenticated->GetStatus() == Connected; }));

  struct Case {
    const char* name;
    std::shared_ptr<WebSocketClient> client;
    bool available;
    const char* message;
  };
  // The third row is available and is refused all the same: IsAvailable asks about the connection,
  // while sending also needs authentication. Being available is therefore no promise that a send
  // succeeds.
  const Case cases[] = {
      {"no client", nullptr, false, "WebSocket client not initialized"},
      {"not connected", Client(Config()), false, "WebSocket not connected"},
      {"not authenticated", unauthenticated, true, "Failed to send WebSocket request"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto transport = CreateWebSocketAccessTransport(c.client);
    EXPECT_EQ(transport->IsAvailable(), c.available);
    EXPECT_EQ(transport->GetTransportType(), "websocket");
    ResponseSink sink;
    Send(*transport, "inst-1", sink);
    ASSERT_EQ(sink.Count(), 1u);  // before SendRequest returned
    const TransportResponse r = sink.Responses()[0];
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.transport, "websocket");
    EXPECT_EQ(r.http_status, 0);
    EXPECT_TRUE(r.raw_body.empty());
    // A refused request must leave no entry behind, or a later timeout or cancel would answer it a
    // second time.
    EXPECT_EQ(transport->GetPendingRequestCount(), 0u);
    // A null callback has to be tolerated on each of the three refusal paths.
    transport->SendRequest(PlayUrl(), "Play", PlayBody("x"), Headers(), nullptr);  // never called
  }
  EXPECT_TRUE(logger_->AnyContains("WebSocketClient is null"));
}

TEST_F(WebSocketAccessTransportTest, AnswersCarryTheServiceCodeAndTheDataObject) {
  Json::Value busy;
  busy["busy"] = true;
  emulator_->Control("PUT", "/velk/instances/busy-1", busy);
  auto client = AuthenticatedClient(Config());
  auto transport = CreateWebSocketAccessTransport(client);
  transport->SetDebugMode(true);
  ResponseSink sink;
  Send(*transport, "inst-1", sink);
  // The first answer is awaited before the second request goes out, so index 0 belongs to inst-1
  // and index 1 to busy-1.
  ASSERT_TRUE(sink.WaitFor(1));
  Send(*transport, "busy-1", sink);
  ASSERT_TRUE(sink.WaitFor(2));
  emulator_->Control("PUT", "/velk/instances/busy-1", Json::Value(Json::objectValue));

  const auto responses = sink.Responses();
  EXPECT_TRUE(responses[0].success);
  EXPECT_EQ(responses[0].code, 0);
  EXPECT_EQ(responses[0].message, "success");
  EXPECT_TRUE(responses[0].data["ServerSession"].isString());
  EXPECT_EQ(responses[0].raw_body.front(), '{');
  EXPECT_EQ(responses[0].transport, "websocket");
  EXPECT_EQ(responses[0].http_status, 0);
  // success only says the server answered; the refusal is in the code
  EXPECT_TRUE(responses[1].success);
  EXPECT_EQ(responses[1].code, 40003);
  EXPECT_EQ(responses[1].message, "instance busy");
  EXPECT_EQ(transport->GetPendingRequestCount(), 0u);
  // Both layers keep their own count, and an answer has to clear the two of them.
  EXPECT_EQ(client->GetPendingRequestCount(), 0u);
  // The wire frame is the body unchanged; debug lines mask what it carries.
  const auto plays = Entries("frame", "Play");
  ASSERT_EQ(plays.size(), 2u);
  EXPECT_EQ(plays[0]["data"]["ClientSession"].asString(), "SECRET-OFFER");
  EXPECT_TRUE(logger_->AnyContains("Sending request, action: Play, data: "));
  EXPECT_TRUE(logger_->AnyContains("Response received, action: Play, code: 40003"));
  EXPECT_EQ(WebSocketAccessTransport::GetResponseActionName("Play"), "PlayResponse");
}

TEST_F(WebSocketAccessTransportTest, TimeOutThenTheLateAnswerAsASecondCall) {
  DelayPlay(1500);
  auto client = AuthenticatedClient(Config());
  auto transport = CreateWebSocketAccessTransport(client);
  transport->SetRequestTimeout(300);
  ResponseSink sink;
  const auto start = std::chrono::steady_clock::now();
  Send(*transport, "inst-1", sink);
  ASSERT_TRUE(sink.WaitFor(1));
  TransportResponse first = sink.Responses()[0];
  EXPECT_FALSE(first.success);
  EXPECT_EQ(first.code, -1);
  EXPECT_EQ(first.message, "Request timeout after 300ms");
  EXPECT_GE(first.duration_ms, 300);
  // Measured from before the send by the test's own clock, as a check on the duration that the
  // response reports about itself.
  EXPECT_GE(sink.Time(0) - start, std::chrono::milliseconds(300));
  EXPECT_TRUE(logger_->AnyContains("Request timeout: "));
  // The transport has already forgotten the request here, although its answer is still to come.
  EXPECT_EQ(transport->GetPendingRequestCount(), 0u);
  ASSERT_TRUE(sink.WaitFor(2));
  EXPECT_TRUE(sink.Responses()[1].success);
  // The duration of the late answer counts from the original send, not from the timeout, hence at
  // least 1500 and not 1200.
  EXPECT_GE(sink.Responses()[1].duration_ms, 1500);
  EXPECT_EQ(client->GetPendingRequestCount(), 0u);
}

TEST_F(WebSocketAccessTransportTest, CancelFailsEveryPendingRequestAndLateAnswersStillCome) {
  // The delay is given for two Plays because two requests are sent; with the default of one, the
  // second could be answered before the cancel.
  DelayPlay(800, 2);
  auto client = AuthenticatedClient(Config());
  auto transport = CreateWebSocketAccessTransport(client);
  transport->Cancel();
  EXPECT_TRUE(logger_->AnyContains("Cancelling all pending requests"));
  // With nothing pending, Cancel announces itself but writes no "Failed ... pending requests"
  // line.
  EXPECT_FALSE(logger_->AnyContains("pending requests: Request cancelled"));
  ResponseSink a, b;
  Send(*transport, "inst-1", a);
  Send(*transport, "inst-2", b);
  // Both frames must have arrived, or the cancel might meet a request that the service has not yet
  // seen.
  ASSERT_TRUE(WaitUntil([&] { return Entries("frame", "Play").size() == 2; }));
  transport->Cancel();
  for (ResponseSink* sink : {&a, &b}) {
    // Exactly one call each, and without waiting: Cancel runs the callbacks before it returns.
    ASSERT_EQ(sink->Count(), 1u);
    EXPECT_FALSE(sink->Responses()[0].success);
    EXPECT_EQ(sink->Responses()[0].message, "Request cancelled");
  }
  EXPECT_TRUE(logger_->AnyContains("Failed 2 pending requests: Request cancelled"));
  ASSERT_TRUE(a.WaitFor(2));
  ASSERT_TRUE(b.WaitFor(2));
  EXPECT_TRUE(a.Responses()[1].success);
  EXPECT_TRUE(b.Responses()[1].success);
}

TEST_F(WebSocketAccessTransportTest, DestructionFailsThePendingRequestAndDropsItsAnswer) {
  DelayPlay(500);
  auto client = AuthenticatedClient(Config());
  // Lives outside the block below because the transport's destructor calls into it.
  ResponseSink sink;
  {
    // Only the transport ends with the block. The client stays connected and receives the answer,
    // which then has no transport to go to.
    auto transport = CreateWebSocketAccessTransport(client);
    Send(*transport, "inst-1", sink);
    ASSERT_TRUE(WaitUntil([&] { return !Entries("frame", "Play").empty(); }));
  }
  ASSERT_EQ(sink.Count(), 1u);
  EXPECT_EQ(sink.Responses()[0].message, "Transport destroyed");
  // Waiting for this line proves that the late answer did arrive. Only then does the unchanged
  // count below show that it was dropped.
  ASSERT_TRUE(WaitUntil([&] {
    return logger_->AnyContains("Transport destroyed before response received");
  }));
  EXPECT_EQ(sink.Count(), 1u);
  EXPECT_EQ(client->GetPendingRequestCount(), 0u);
}

TEST_F(WebSocketAccessTransportTest, FiveHundredConcurrentRequestsAnsweredInRandomOrder) {
  constexpr int kRequests = 500;
  constexpr int kSenders = 5;
  Json::Value shuffle;
  shuffle["shuffle"] = kRequests;  // every answer held until all 500 came, then sent shuffled
  SetScenario(shuffle);
  auto client = AuthenticatedClient(Config());
  auto transport = CreateWebSocketAccessTransport(client);

  std::mutex mutex;
  std::vector<int> calls(kRequests, 0);
  std::vector<std::string> answered;  // instances in the order their answers came
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      // The senders share the requests out by stride: sender 2 takes 2, 7, 12 and so on up to 497.
      // That makes 100 requests each, with no index sent twice.
      for (int i = s; i < kRequests; i += kSenders) {
        const std::string instance = "inst-" + std::to_string(i);
        transport->SendRequest(PlayUrl(), "Play", PlayBody(instance), Headers(),
                               [&, i](const TransportResponse& response) {
                                 // Guards the counters and the list, which the waiting test thread
                                 // reads while answers still come in. The index is captured by
                                 // value because the loop moves on before the answer arrives.
                                 std::lock_guard<std::mutex> lock(mutex);
                                 ++calls[i];
                                 if (response.success && response.code == 0) {
                                   answered.push_back("inst-" + std::to_string(i));
                                 }
                               });
      }
    });
  }
  for (auto& sender : senders) sender.join();
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return answered.size() == static_cast<size_t>(kRequests);
  }));
  {
    std::lock_guard<std::mutex> lock(mutex);
    // One call for each index. A mix-up between requests would show as a 2 in one place and a 0 in
    // another, even though the total is still 500.
    for (int i = 0; i < kRequests; ++i) EXPECT_EQ(calls[i], 1) << "request " << i;
  }
  EXPECT_EQ(transport->GetPendingRequestCount(), 0u);
  EXPECT_EQ(client->GetPendingRequestCount(), 0u);
  EXPECT_EQ(client->GetQueuedFrameCount(), 0u);
  // The answers came back in another order than the requests arrived.
  const auto plays = Entries("frame", "Play");
  ASSERT_EQ(plays.size(), static_cast<size_t>(kRequests));
  std::vector<std::string> arrived;
  for (const auto& play : plays) arrived.push_back(play["data"]["AndroidInstanceId"].asString());
  EXPECT_NE(arrived, answered);
  // The same instances in another order, so nothing was lost or doubled. The list of arrivals was
  // checked for its size above, and the wait ensured 500 answers, so both ranges are equally long.
  EXPECT_TRUE(std::is_permutation(arrived.begin(), arrived.end(), answered.begin()));
  // Released by hand, the transport before its client, while the mutex and the vectors that the
  // callbacks refer to still exist. Left to the end of the scope, those would go first, since they
  // were declared later.
  transport.reset();
  client.reset();
}

}  // namespace
}  // namespace velksdk
