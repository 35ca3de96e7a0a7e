/*
 * Drives the WebSocket client through its life: connecting, sending the token, heartbeats,
 * matching replies to requests, failing, closing and reconnecting. Most tests use the emulator and
 * compare its timed records with the client's status, events and log; where a peer has to stay
 * silent, send odd frames or stop reading, a scripted server takes its place. The client works on
 * its own I/O thread, so tests wait for a condition before they check what follows from it. What
 * is checked without a wait is expected to be done by the time the call returns.
 */
#include <algorithm>
#include <regex>

#include <gtest/gtest.h>

#include "AcceleratorTestSupport.h"
#include "core/network/websocket_client.h"
#include "support/ScriptedAccelerator.h"

namespace velksdk {
namespace {

using test::AcceleratorTest;
using test::ClientEvents;
using test::WaitUntil;

// The fixed 4 is the UUID version, and the 8, 9, a or b opening the fourth group is the variant,
// so ids of another UUID kind do not match.
const std::regex kUuidV4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

class WebSocketClientTest : public AcceleratorTest {
 protected:
  ClientEvents events_;  // outlives the clients of each test
};

TEST_F(WebSocketClientTest, UpgradeCarriesTheHeadersAndVerifyTokenIsTheFirstFrame) {
  auto client = Client(Config());
  EXPECT_EQ(client->GetStatus(), Disconnected);
  client->Connect();
  client->ConnectAndAuthenticate(kToken);  // finds Connecting: the token waits for the upgrade
  ASSERT_TRUE(WaitUntil([&] { return client->IsAuthenticated(); }));
  EXPECT_TRUE(client->IsConnected());

  const auto upgrades = Entries("upgrade");
  ASSERT_EQ(upgrades.size(), 1u);
  const Json::Value& headers = upgrades[0]["headers"];
  const std::string address = emulator_->Address("velkAccelerator");  // wss://127.0.0.1:N/
  const std::string hostPort = address.substr(6, address.size() - 7);
  EXPECT_EQ(headers["Host"].asString(), hostPort);
  EXPECT_EQ(headers["Sec-WebSocket-Protocol"].asString(), "accelerator-v1");
  // The origin has the https scheme and no port, unlike the Host header.
  EXPECT_EQ(headers["Origin"].asString(), "https://127.0.0.1");
  EXPECT_EQ(headers["User-Agent"].asString(),
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) VelkSdk-WebSocket/1.0");
  EXPECT_EQ(headers["Upgrade"].asString(), "websocket");
  EXPECT_EQ(headers["Connection"].asString(), "Upgrade");
  EXPECT_EQ(headers["Sec-WebSocket-Version"].asString(), "13");
  EXPECT_NE(headers["Sec-WebSocket-Extensions"].asString().find("permessage-deflate"),
            std::string::npos);
  EXPECT_EQ(upgrades[0]["path"].asString(), "/");

  const auto frames = Entries("frame");
  ASSERT_FALSE(frames.empty());
  // In the record of a frame, "path" holds the action name.
  EXPECT_EQ(frames[0]["path"].asString(), "VerifyToken");
  EXPECT_TRUE(std::regex_match(frames[0]["requestId"].asString(), kUuidV4))
      << frames[0]["requestId"].asString();
  Json::Value expected(Json::objectValue);
  expected["Token"] = kToken;
  // Compares the whole object, so an additional member beside the token would fail the test too.
  EXPECT_EQ(frames[0]["data"], expected);
  EXPECT_FALSE(logger_->AnyContains("Not authenticated"));
}

TEST_F(WebSocketClientTest, TheTokenAwaitsNoReplyAndARefusedOneShowsOnlyInTheAccessAnswers) {
  // A server that answers nothing: the queued token alone authenticates.
  const std::string caFile = emulator_->CaFile();
  // The directory is the part of the CA file's path before the last slash. The empty list is the
  // script: this server sends no frames.
  test::ScriptedAccelerator quiet(caFile.substr(0, caFile.rfind('/')), {});
  ASSERT_TRUE(quiet.Ready()) << quiet.Problem();
  WebSocketConfig config = Config();
  config.uri = quiet.Address();
  auto client = Client(config);
  client->ConnectAndAuthenticate(kToken);
  // Authenticated means that the token was sent, not that it was accepted. A client waiting for a
  // reply would hang here.
  ASSERT_TRUE(WaitUntil([&] { return client->IsAuthenticated(); }))
      << "status " << client->GetStatus() << " with no reply to the token";
  EXPECT_TRUE(WaitUntil([&] { return !quiet.Received().empty(); }));
  EXPECT_TRUE(logger_->AnyContains("Sending VerifyToken request (async auth - no response expected)"));
  EXPECT_EQ(client->GetPendingRequestCount(), 0u) << "nothing waits for the token's reply";

  // The accelerator refuses the token: the client stays authenticated and the
  // access action gets the refusal.
  Json::Value reject;
  // From here on the emulator turns tokens down, which the client can learn only from the answer
  // to a later request.
  reject["verify"] = "reject";
  SetScenario(reject);
  auto refused = Client(Config());
  events_.Attach(*refused);
  refused->ConnectAndAuthenticate(kToken);
  ASSERT_TRUE(WaitUntil([&] { return refused->IsAuthenticated(); }))
      << "status " << refused->GetStatus() << " after a refused token";
  std::mutex mutex;
  std::vector<Json::Value> replies;
  Json::Value body(Json::objectValue);
  body["AndroidInstanceId"] = "inst-1";
  // SendRequest returns the request id; an empty one would mean that the request was refused
  // before sending.
  ASSERT_NE(refused->SendRequest("Play", body,
                                 [&](const Json::Value& data) {
                                   std::lock_guard<std::mutex> lock(mutex);
                                   replies.push_back(data);
                                 }),
            "");
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return !replies.empty();
  }));
  EXPECT_EQ(replies[0]["Code"].asInt(), 40001) << replies[0].toStyledString();
  EXPECT_TRUE(refused->IsAuthenticated());
  EXPECT_TRUE(events_.Errors().empty()) << events_.Errors()[0];
  // A heartbeat can fall into the time the test takes, so its reply is allowed. Anything else
  // would be a reply to the token.
  for (const std::string& action : events_.Messages()) {
    EXPECT_EQ(action, "HeartbeatResponse") << "the token got a reply";
  }
}

TEST_F(WebSocketClientTest, AtLeastThreeHeartbeatsWithinFifteenAndAHalfSeconds) {
  auto client = AuthenticatedClient(Config());
  events_.Attach(*client);
  // The long bound only keeps a broken client from blocking the run. The intervals are judged
  // below by the emulator's own times, so a slow test thread does not distort them.
  ASSERT_TRUE(WaitUntil([&] { return Entries("frame", "Heartbeat").size() >= 3; },
                        std::chrono::seconds(60)));
  const auto beats = Entries("frame", "Heartbeat");
  const double first = Entries("upgrade")[0]["time"].asDouble();
  const double third = beats[2]["time"].asDouble();
  // Received by the emulator: 5 s apart from the upgrade on.
  EXPECT_LE(third - first, 15.5) << "third heartbeat after " << third - first << " s";
  // Three beats of 5 s make 15 s after the upgrade, with 0.1 s of slack below and 0.5 s above. A
  // first beat sent at once would bring the third to about 10 s and fail here.
  EXPECT_GE(third - first, 14.9);
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_GE(beats[i]["time"].asDouble() - beats[i - 1]["time"].asDouble(), 4.9);
    EXPECT_TRUE(std::regex_match(beats[i]["requestId"].asString(), kUuidV4));
  }
  // Heartbeat replies have no pending callback: they reach onMessage.
  EXPECT_TRUE(WaitUntil([&] { return !events_.Messages().empty(); }));
  EXPECT_EQ(events_.Messages()[0], "HeartbeatResponse");
  EXPECT_EQ(client->GetPendingRequestCount(), 0u);
}

TEST_F(WebSocketClientTest, WrongHostCertificateFailsTheTlsHandshake) {
  auto client = Client(Config("velkAcceleratorWrongHost"));
  events_.Attach(*client);
  client->ConnectAndAuthenticate(kToken);
  ASSERT_TRUE(WaitUntil([&] { return !events_.Errors().empty(); }));
  EXPECT_EQ(client->GetStatus(), Disconnected);
  const std::string error = events_.Errors()[0];
  EXPECT_EQ(error.rfind("SSL handshake failed: ", 0), 0u) << error;
  // The error exists in two forms: the callback gets the message alone, while the log line adds
  // the code and the category.
  EXPECT_EQ(error.find("(code: "), std::string::npos) << "the callback gets the short text";
  const auto logged = logger_->Matching("SSL handshake failed: ");
  ASSERT_FALSE(logged.empty());
  EXPECT_NE(logged[0].message.find("(code: "), std::string::npos);
  EXPECT_NE(logged[0].message.find(", category: "), std::string::npos);
  // TLS failed before any HTTP was exchanged, so the emulator never saw an upgrade request.
  EXPECT_TRUE(Entries("upgrade").empty());
  EXPECT_TRUE(events_.Opens().empty());
}

TEST_F(WebSocketClientTest, WithoutTheTestCaTheSystemStoreRefusesTheEmulator) {
  WebSocketConfig config = Config();
  // Without a CA file of its own the client has to rely on the certificates the system trusts.
  config.caFile.clear();
  auto client = Client(config);
  events_.Attach(*client);
  client->Connect();
  ASSERT_TRUE(WaitUntil([&] { return !events_.Errors().empty(); }));
  // A machine that trusts the test CA system-wide connects; any other refuses.
  if (client->GetStatus() == Disconnected) {
    EXPECT_EQ(events_.Errors()[0].rfind("SSL handshake failed: ", 0), 0u) << events_.Errors()[0];
  }
}

TEST_F(WebSocketClientTest, UpgradesThatTheServerDeclinesFailWithTheirHint) {
  const std::string https = emulator_->Address("velk");  // https://127.0.0.1:N
  struct Case {
    const char* name;
    std::string uri;
    std::string subprotocol;
  };
  const Case cases[] = {
      {"no WebSocket at that address", "wss://" + https.substr(8) + "/play", ""},
      {"another subprotocol", emulator_->Address("velkAccelerator"), "other-v2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebSocketConfig config = Config();
    config.uri = c.uri;
    config.subprotocol = c.subprotocol;
    auto client = Client(config);
    // A fresh collector for each case, so that the first error in it belongs to this case.
    ClientEvents events;
    events.Attach(*client);
    client->Connect();
    ASSERT_TRUE(WaitUntil([&] { return !events.Errors().empty(); }));
    EXPECT_EQ(client->GetStatus(), Disconnected);
    const std::string error = events.Errors()[0];
    EXPECT_EQ(error.rfind("WebSocket handshake failed: ", 0), 0u) << error;
    // Unlike a failed TLS handshake, a declined upgrade hands the code to the callback as well.
    EXPECT_NE(error.find("(code: "), std::string::npos);
    EXPECT_TRUE(events.Opens().empty());
    client.reset();  // before its events go
  }
  // One hint for each of the two cases above, counted over the whole log of the test.
  EXPECT_EQ(logger_->Matching("  -> Server declined WebSocket upgrade").size(), 2u);
  EXPECT_TRUE(logger_->AnyContains("  -> No partial data in read buffer"));
  // An empty subprotocol setting offers the default one.
  WebSocketConfig config = Config();
  config.subprotocol.clear();
  auto client = Client(config);
  client->Connect();
  ASSERT_TRUE(WaitUntil([&] { return client->GetStatus() == Connected; }));
}

TEST_F(WebSocketClientTest, ANewTokenOnAnAuthenticatedClientIsVerifiedAgain) {
  auto client = AuthenticatedClient(Config());
  client->ConnectAndAuthenticate("SECRET-SECOND-TOKEN");
  // Checked without a wait, because the client notices that it is already authenticated inside the
  // call.
  EXPECT_TRUE(logger_->AnyContains("Already authenticated, re-authenticating with new token"));
  // The client may still count as authenticated from the first token, so the second frame is
  // awaited first; the status alone would prove nothing.
  ASSERT_TRUE(WaitUntil([&] { return Entries("frame", "VerifyToken").size() == 2; }));
  ASSERT_TRUE(WaitUntil([&] { return client->IsAuthenticated(); }));
  EXPECT_EQ(Entries("frame", "VerifyToken")[1]["data"]["Token"].asString(), "SECRET-SECOND-TOKEN");
  EXPECT_EQ(client->GetConfig().token, "SECRET-SECOND-TOKEN");
}

TEST_F(WebSocketClientTest, RequestsAreRefusedUntilConnectedAndAuthenticated) {
  auto client = Client(Config());
  // Neither protocol action is exempt: a heartbeat and a token sent through SendRequest are
  // refused like any request, with an empty id.
  EXPECT_EQ(client->SendRequest("Heartbeat", Json::Value(Json::objectValue), nullptr), "");
  EXPECT_EQ(client->SendRequest("VerifyToken", Json::Value(Json::objectValue), nullptr), "");
  EXPECT_TRUE(logger_->AnyContains("Cannot send request: Not connected"));
  client->Authenticate(kToken);
  EXPECT_TRUE(logger_->AnyContains("Cannot authenticate: Not connected"));
  client->SendRawMessage("{}");
  EXPECT_TRUE(logger_->AnyContains("Cannot send message: Not authenticated"));
  // An empty token is turned down with a log line and starts no connection; the status further
  // down is still Disconnected.
  client->ConnectAndAuthenticate("");
  EXPECT_TRUE(logger_->AnyContains("ConnectAndAuthenticate: Token is empty"));
  client->Close();  // nothing to close
  EXPECT_EQ(client->GetStatus(), Disconnected);
  EXPECT_EQ(client->GetPendingRequestCount(), 0u);
}

TEST_F(WebSocketClientTest, RepliesGoToTheirCallbackOnceAndOthersToOnMessage) {
  auto client = AuthenticatedClient(Config());
  events_.Attach(*client);
  std::mutex mutex;
  std::vector<Json::Value> replies;
  Json::Value body(Json::objectValue);
  body["AndroidInstanceId"] = "inst-1";
  body["Token"] = kToken;
  const std::string id = client->SendRequest("Play", body, [&](const Json::Value& data) {
    std::lock_guard<std::mutex> lock(mutex);
    replies.push_back(data);
  });
  // The returned id is the one that goes out in the frame, and the reply is matched to its
  // callback by it.
  EXPECT_TRUE(std::regex_match(id, kUuidV4));
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return !replies.empty();
  }));
  EXPECT_EQ(replies[0]["Code"].asInt(), 0);
  EXPECT_TRUE(replies[0]["ServerSession"].isString());
  EXPECT_EQ(client->GetPendingRequestCount(), 0u);
  // A frame without a pending id reaches onMessage; unparsable ones are dropped.
  Json::Value text;
  text["text"] = R"({"Action":"Push","Data":{},"RequestId":""})";
  emulator_->Control("POST", "/velk/accelerator/send", text);
  // These fail in three ways: no JSON at all, JSON that is no object, and an object whose Action
  // cannot be read as text.
  for (const char* junk : {"not json", "[1]", R"({"Action":{}})"}) {
    text["text"] = junk;
    emulator_->Control("POST", "/velk/accelerator/send", text);
  }
  // Serves as a marker. Frames on one connection arrive in order, so once "After" is seen, the
  // ones before it have been handled and can be counted. It also shows that a numeric id and a
  // missing Data do no harm.
  text["text"] = R"({"Action":"After","RequestId":7})";
  emulator_->Control("POST", "/velk/accelerator/send", text);
  ASSERT_TRUE(WaitUntil([&] {
    auto messages = events_.Messages();
    return std::find(messages.begin(), messages.end(), "After") != messages.end();
  }));
  const auto messages = events_.Messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), "Push"), messages.end());
  // One line for each of the three unparsable frames, and the connection survives them all.
  EXPECT_EQ(logger_->Matching("JSON parse error: ").size(), 3u);
  EXPECT_TRUE(client->IsAuthenticated());
}

TEST_F(WebSocketClientTest, FramesNestedPastJsoncppsLimitAreBadFramesAndTheClientReadsOn) {
  const std::string deep(1001, '[');
  const std::string caFile = emulator_->CaFile();
  // Sent right after the upgrade, before the client has authenticated.
  test::ScriptedAccelerator server(caFile.substr(0, caFile.rfind('/')),
                                   {deep, R"({"Action":"Push","RequestId":"","Data":)" + deep,
                                    R"({"Action":"After","Data":{},"RequestId":""})"});
  ASSERT_TRUE(server.Ready()) << server.Problem();
  WebSocketConfig config = Config();
  config.uri = server.Address();
  auto client = Client(config);
  events_.Attach(*client);
  client->Connect();
  ASSERT_TRUE(WaitUntil([&] {
    const auto messages = events_.Messages();
    return std::find(messages.begin(), messages.end(), "After") != messages.end();
  })) << "the frame after the deep ones did not arrive; client status " << client->GetStatus();
  // jsoncpp throws past its nesting limit. The count shows that the exception was turned into an
  // ordinary parse error for each frame and did not end the I/O thread.
  EXPECT_EQ(logger_->Matching("JSON parse error: ").size(), 2u)
      << "each deep frame is one bad frame";
  EXPECT_TRUE(client->IsConnected());
  EXPECT_TRUE(events_.Errors().empty()) << events_.Errors()[0];
  // And it still talks: the token goes out on the same connection.
  client->ConnectAndAuthenticate(kToken);
  EXPECT_TRUE(WaitUntil([&] {
    for (const auto& frame : server.Received()) {
      // Looks for the quoted name in the raw text, since the scripted server hands frames over
      // unparsed.
      if (frame.find("\"VerifyToken\"") != std::string::npos) return true;
    }
    return false;
  })) << server.Received().size() << " frames received, none a VerifyToken";
}

TEST_F(WebSocketClientTest, AFrameOverSixteenMebibytesEndsTheConnection) {
  auto client = AuthenticatedClient(Config());
  events_.Attach(*client);
  Json::Value noAnswer;
  // Keeps the Play unanswered, so that exactly one request is pending when the connection is lost.
  noAnswer["action"] = "noAnswer";
  AddFault("Play", noAnswer);
  int calls = 0;
  ASSERT_NE(client->SendRequest("Play", Json::Value(Json::objectValue),
                                [&](const Json::Value&) { ++calls; }),
            "");
  ASSERT_TRUE(WaitUntil([&] { return !Entries("frame", "Play").empty(); }));
  Json::Value big;
  // 17 MiB is 17825792 bytes, just past the limit of 16 MiB, which is 16777216.
  big["bytes"] = 17 * 1024 * 1024;
  emulator_->Control("POST", "/velk/accelerator/send", big);
  ASSERT_TRUE(WaitUntil([&] { return client->GetStatus() == Disconnected; }));
  // The lost connection takes its unanswered requests with it.
  EXPECT_TRUE(WaitUntil([&] { return client->GetPendingRequestCount() == 0; }));
  EXPECT_TRUE(logger_->AnyContains("Dropped 1 pending requests and 0 queued frames: connection lost"));
  // Dropped requests get no call at all. Whoever sent them learns of the loss only from the error
  // event or a timeout of its own.
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(WaitUntil([&] { return !events_.Errors().empty(); }));
  EXPECT_EQ(events_.Errors()[0].rfind("Read failed: ", 0), 0u) << events_.Errors()[0];
  EXPECT_TRUE(WaitUntil([&] { return !Entries("close").empty(); }));
  // The client stays usable: a fresh connection authenticates again.
  client->ConnectAndAuthenticate(kToken);
  EXPECT_TRUE(WaitUntil([&] { return client->IsAuthenticated(); }));
}

TEST_F(WebSocketClientTest, CloseReportsTheCancelledReadAndDropsWhatWasPending) {
  auto client = AuthenticatedClient(Config());
  events_.Attach(*client);
  AddFault("Play", [] {
    Json::Value fault;
    fault["action"] = "noAnswer";
    return fault;
  }());
  Json::Value body(Json::objectValue);
  body["AndroidInstanceId"] = "inst-1";
  int calls = 0;
  ASSERT_NE(client->SendRequest("Play", body, [&](const Json::Value&) { ++calls; }), "");
  EXPECT_EQ(client->GetPendingRequestCount(), 1u);
  ASSERT_TRUE(WaitUntil([&] { return !Entries("frame", "Play").empty(); }));
  const auto before = std::chrono::steady_clock::now();
  client->Close();
  // Close blocks its caller for at least 100 ms, which matters to anyone who calls it from a
  // thread that must not stall.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
  EXPECT_EQ(client->GetStatus(), Disconnected);
  // The pending request and the queue are gone when Close returns, with no wait needed.
  EXPECT_EQ(client->GetPendingRequestCount(), 0u);
  EXPECT_EQ(client->GetQueuedFrameCount(), 0u);
  ASSERT_TRUE(WaitUntil([&] { return !events_.Closes().empty(); }));
  EXPECT_EQ(events_.Closes()[0], "1000 Connection closed");
  // Not awaited: by the time the close is reported, the error of the read it cancelled must
  // already be there. A listener therefore sees an error even for a close that it asked for.
  ASSERT_FALSE(events_.Errors().empty());
  EXPECT_EQ(events_.Errors()[0].rfind("Read failed: ", 0), 0u) << events_.Errors()[0];
  ASSERT_TRUE(WaitUntil([&] { return !Entries("close").empty(); }));
  EXPECT_EQ(Entries("close")[0]["code"].asInt(), 1000);
  EXPECT_EQ(calls, 0);
  // A close requested by the client itself must not start the reconnect logic.
  EXPECT_FALSE(logger_->AnyContains("Reconnecting in"));
}

TEST_F(WebSocketClientTest, ServerCloseReconnectsAndAuthenticatesAgain) {
  WebSocketConfig config = Config();
  config.autoReconnect = true;
  // Kept short so that the second connection comes quickly; the value returns in the log line
  // checked at the end.
  config.reconnectDelayMs = 100;
  auto client = AuthenticatedClient(config);
  events_.Attach(*client);
  Json::Value close;
  close["code"] = 4000;
  emulator_->Control("POST", "/velk/accelerator/close", close);
  ASSERT_TRUE(WaitUntil([&] { return !events_.Closes().empty(); }));
  EXPECT_EQ(events_.Closes()[0], "1000 Closed by server");  // whatever code the peer sent
  ASSERT_TRUE(WaitUntil([&] { return Entries("upgrade").size() == 2; }));
  // The second upgrade was awaited first, so the status seen here belongs to the new connection.
  ASSERT_TRUE(WaitUntil([&] { return client->IsAuthenticated(); }));
  // The test gave the token once. The second frame shows that the client kept it and sent it again
  // by itself.
  EXPECT_EQ(Entries("frame", "VerifyToken").size(), 2u);
  EXPECT_TRUE(logger_->AnyContains("Reconnecting in 100ms (attempt 1)"));
}

TEST_F(WebSocketClientTest, UnreachableAcceleratorGivesUpAfterTheMaximumAttempts) {
  WebSocketConfig config = Config();
  // Nothing is expected to listen on port 1 of the local machine, so each attempt fails quickly.
  config.uri = "wss://127.0.0.1:1/";
  config.autoReconnect = true;
  config.reconnectDelayMs = 10;
  config.maxReconnectAttempts = 3;
  auto client = Client(config);
  client->ConnectAndAuthenticate(kToken);
  ASSERT_TRUE(WaitUntil([&] { return logger_->AnyContains("Max reconnect attempts reached"); }));
  for (int attempt = 1; attempt <= 3; ++attempt) {
    EXPECT_TRUE(logger_->AnyContains("(attempt " + std::to_string(attempt) + ")"));
  }
  EXPECT_FALSE(logger_->AnyContains("(attempt 4)"));
  // The maximum counts retries, not connections: one first attempt and three retries make four
  // failures.
  EXPECT_EQ(logger_->Matching("Connect failed: ").size(), 4u);
  EXPECT_EQ(client->GetStatus(), Disconnected);
}

TEST_F(WebSocketClientTest, AddressesThatAreNoWebSocketAddressesFailAtOnce) {
  // Holds the clients until the end of the test, so that none is released while the errors are
  // still being collected.
  std::vector<std::shared_ptr<WebSocketClient>> clients;
  std::vector<std::string> expected;
  for (const char* address : {"https://127.0.0.1/", "", "wss://:443/"}) {
    auto client = Client(Config());
    events_.Attach(*client);
    // The address given here takes the place of the valid one in the settings.
    client->Connect(address);
    EXPECT_EQ(client->GetStatus(), Disconnected) << address;
    expected.push_back(std::string("Invalid URI: ") + address);
    clients.push_back(client);
  }
  WebSocketConfig config = Config();
  // With no address in the settings, Connect without an argument reports a message of its own and
  // not "Invalid URI: ".
  config.uri.clear();
  auto client = Client(config);
  events_.Attach(*client);
  client->Connect();
  expected.push_back("Cannot connect: URI not set in config");
  EXPECT_EQ(events_.Errors(), expected);  // reported on the caller's thread, before returning
}

TEST_F(WebSocketClientTest, ReleasingAConnectedClientClosesWithGoingAway) {
  {
    auto client = AuthenticatedClient(Config());
    // The client's only owner is this block, so leaving it releases a client that is still
    // connected.
    events_.Attach(*client);
  }
  ASSERT_TRUE(WaitUntil([&] { return !Entries("close").empty(); }));
  // The code tells the peer the difference: 1001 for a client that was released, 1000 for one that
  // was closed by a call to Close.
  EXPECT_EQ(Entries("close")[0]["code"].asInt(), 1001);
}


// A frame the peer never takes leaves a write pending beside the waiting read:
// closing and releasing still end the connection (the close handshake waits
// for the write, its guard cuts), with the TCP stream's timers left alone.
TEST_F(WebSocketClientTest, ClosingOrReleasingWhileAFrameIsStuckInTheSocketEndsTheConnection) {
  const std::string caFile = emulator_->CaFile();
  // More than the socket buffers of both ends hold: the write cannot finish.
  const std::string stuck(64 * 1024 * 1024, 'x');
  // Runs the same setup twice, since closing and releasing end the connection by different calls
  // and both must get past the stuck write.
  for (const bool release : {false, true}) {
    SCOPED_TRACE(release ? "released with a frame stuck" : "closed with a frame stuck");
    test::ScriptedAccelerator server(caFile.substr(0, caFile.rfind('/')), {}, 1);
    ASSERT_TRUE(server.Ready()) << server.Problem();
    WebSocketConfig config = Config();
    config.uri = server.Address();
    config.verbose = false;
    config.heartbeatIntervalMs = 3600 * 1000;  // no heartbeat queues behind the stuck frame
    ClientEvents events;
    auto client = Client(config);
    events.Attach(*client);
    client->ConnectAndAuthenticate(kToken);
    // The token has to be through first: a raw message sent before authentication is refused and
    // would never reach the socket.
    ASSERT_TRUE(WaitUntil([&] { return server.Received().size() == 1; }))
        << "the token never reached the server; client status " << client->GetStatus();
    client->SendRawMessage(stuck);
    // An empty queue means that the frame has been handed to the socket. It cannot finish there,
    // which is the state this test is about.
    ASSERT_TRUE(WaitUntil([&] { return client->GetQueuedFrameCount() == 0; }))
        << "the large frame was never taken from the queue";
    if (release) {
      client.reset();  // returns once the I/O thread has ended
      continue;
    }
    client->Close();
    // The close has to be reported although the write never completes, and the caller sees the
    // same code and text as after an ordinary close.
    EXPECT_TRUE(WaitUntil([&] { return !events.Closes().empty(); }))
        << "no close reported after closing with a frame stuck in the socket";
    EXPECT_EQ(events.Closes(), std::vector<std::string>{"1000 Connection closed"});
  }
}

}  // namespace
}  // namespace velksdk
