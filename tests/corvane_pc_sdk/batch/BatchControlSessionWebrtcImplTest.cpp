// The peer-to-peer batch against the emulator's SDK host, with scripted
// clients in place of the peer-to-peer ones: one request for all pads, the
// reply applied only to the clients it was sent for, every fault its code.
#include "batch/p2p/BatchControlSessionWebrtcImpl.h"
#include "batch/p2p/P2pBatchReply.h"
#include "core/engine/AESUtil.h"
#include "core/engine/utils.h"
#include "core/http/HttpClient.h"
#include "support/Emulator.h"
#include "support/LogCapture.h"
#include "support/ParseJson.h"
#include "support/RecordingBatchObserver.h"
#include "support/ScriptedBatchClients.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <thread>

namespace corvane {
namespace {

using test::RecordingBatchObserver;

// The one endpoint of this batch. Faults are set on it, requests are counted on it and the log
// check builds its URL from it, so the three cannot drift apart.
constexpr const char* kPath = "/rtc/open/room/sdk/batchApplyToken";

class BatchP2pTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { emulator_ = new test::Emulator({"P1", "P2", "P3"}); }
  static void TearDownTestSuite() {
    delete emulator_;
    emulator_ = nullptr;
  }
  // The emulator is shared by the suite. Leftover faults would change the replies of this test,
  // and old journal entries would spoil its request counts.
  void SetUp() override {
    ASSERT_TRUE(emulator_->ok());
    emulator_->control("DELETE", "/faults");
    emulator_->control("DELETE", "/journal");
    makeBatch(emulator_->addresses()["sdkHttp"].asString());
  }
  // Takes the observer away before the session is destroyed, so a reply arriving meanwhile cannot
  // reach it. The check is for tests that have already reset the session.
  void TearDown() override {
    if (batch_) batch_->setBatchControlObserver(nullptr);
    batch_.reset();
  }
  // The host is a parameter so that a test can aim at an address that does not answer. Calling it
  // again replaces the session: the new one is built first, then the assignment destroys the old
  // one.
  void makeBatch(const std::string& host) {
    batch_ = std::make_unique<BatchControlSessionWebrtcImpl>(clients_.deps(host));
    batch_->setBatchControlObserver(&observer_);
  }
  // These values come back in the checks: resolution, expiry time and user in the request body,
  // and the frame rate in what each client is made with. The request ID is returned in the result
  // and tells rounds apart.
  BatchPhoneConfig config(std::vector<std::string> pads, uint64_t requestId = 1) {
    BatchPhoneConfig c;
    c.requestId = requestId;
    c.token = test::Emulator::kAccountToken;
    c.userId = "20001";
    c.uuid = "machine-1";
    c.expireTime = 86400;
    c.podIdList = std::move(pads);
    c.resolution = 9;
    c.fps = 6;
    c.bitrate = 13;
    return c;
  }
  // Takes the spec by value and fills in where it applies, so callers give only the effect. A spec
  // without "times" stays active until the faults are deleted.
  static void fault(Json::Value spec) {
    spec["service"] = "sdk";
    spec["path"] = kPath;
    emulator_->control("POST", "/faults", spec);
  }
  static Json::Value requests() {
    Json::Value entries = emulator_->control("GET", std::string("/journal?kind=http&path=") + kPath);
    return entries.isObject() && entries.isMember("entries") ? entries["entries"] : entries;
  }
  // Polls in real time every 20 ms for up to 30 s. It is satisfied by more requests than asked
  // for, so it shows that a request has arrived and not how many there are in the end.
  static bool waitForRequests(size_t count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (requests().size() < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // Lets the queued client calls finish first, since start reaches a client asynchronously. A pad
  // is listed once for each of its clients that started, so a start on both an old and a new
  // client would show as a double entry.
  std::vector<std::string> startedPads(const std::vector<std::string>& pads) {
    clients_.drain();
    std::vector<std::string> started;
    for (const auto& pad : pads)
      for (const auto& client : clients_.made(pad))
        if (client->called("start")) started.push_back(pad);
    return started;
  }

  static test::Emulator* emulator_;
  test::ScriptedBatchClients clients_;
  RecordingBatchObserver observer_;
  // Declared after the clients and the observer so that it is destroyed before them, as it uses
  // both.
  std::unique_ptr<BatchControlSessionWebrtcImpl> batch_;
};

test::Emulator* BatchP2pTest::emulator_ = nullptr;

TEST_F(BatchP2pTest, OneRequestForAllPadsStartsEachClientWithItsDecryptedRoom) {
  // The pads are deliberately not in sorted order: the request body and the result must both keep
  // the order of the caller.
  batch_->start(config({"P3", "P1", "P2"}, 41));
  for (const char* pad : {"P1", "P2", "P3"}) EXPECT_TRUE(batch_->contains(pad)) << "from start on: " << pad;
  EXPECT_FALSE(batch_->contains("P4"));
  ASSERT_TRUE(observer_.waitResults(1));
  const auto result = observer_.results().front();
  EXPECT_EQ(result.requestId, 41u);
  EXPECT_EQ(result.code, 0) << result.message;
  EXPECT_EQ(result.message, "");
  EXPECT_EQ(result.pads, (std::vector<std::string>{"P3", "P1", "P2"}));
  // A single entry: the stream type is announced once for the batch and not once per client.
  EXPECT_EQ(clients_.groupStreamTypes(), std::vector<int>{2});

  const Json::Value sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"].asString(), "POST");
  EXPECT_EQ(sent[0]["headers"]["token"].asString(), test::Emulator::kAccountToken);
  EXPECT_EQ(sent[0]["headers"]["Content-Type"].asString(), "application/json; charset=utf-8");
  const Json::Value body = test::parseJson(sent[0]["body"].asString());
  ASSERT_EQ(body["pads"].size(), 3u);
  EXPECT_EQ(body["pads"][0]["padCode"].asString(), "P3");
  EXPECT_EQ(body["pads"][2]["padCode"].asString(), "P2");
  EXPECT_EQ(body["pads"][1]["videoStream"]["resolution"].asInt(), 9);
  EXPECT_EQ(body["terminal"].asString(), "pc");
  EXPECT_EQ(body["userId"].asString(), "20001");
  EXPECT_EQ(body["expire"].asInt(), 86400);

  clients_.drain();
  const std::string signalling = "ws://" + emulator_->addresses()["signalling"].asString();
  for (const char* pad : {"P1", "P2", "P3"}) {
    auto client = clients_.first(pad);
    ASSERT_NE(client, nullptr) << pad;
    EXPECT_EQ(clients_.made(pad).size(), 1u);
    EXPECT_EQ(client->madeWith.padCode, pad);
    EXPECT_EQ(client->madeWith.token, test::Emulator::kAccountToken);
    EXPECT_EQ(client->madeWith.frameRate, 6);
    // config() does not set an idle time, so this value has to come from the code that builds the
    // client's configuration.
    EXPECT_EQ(client->madeWith.idleExpireTime, 300);
    EXPECT_EQ(client->madeWith.eventUid, "");
    const auto texts = client->startTexts();
    EXPECT_EQ(texts[0], "emu-app");
    EXPECT_EQ(texts[1], std::string("room-") + pad);
    EXPECT_FALSE(texts[2].empty());
    EXPECT_EQ(texts[3], "20001");
    EXPECT_EQ(texts[4], signalling);
    EXPECT_EQ(texts[5], "[]");
    EXPECT_EQ(texts[6], "[]");
    // The observer is cleared as the very first call, ahead of start, so nothing the client does
    // while it waits can be reported.
    EXPECT_EQ(client->calls().front(), "setSessionObserver null") << "idle and silent until its room is known";
  }
}

// Sends the same three pads through one kind of broken reply after another. Each round must give a
// single result that names all three pads with the right code and text, and must leave the clients
// idle.
TEST_F(BatchP2pTest, EveryFaultOfTheReplyGivesItsCodeAndStartsNoClient) {
  // Builds an item that would be accepted. The server address and both relay lists are encrypted
  // with the pad code as the key, so an item made for one pad cannot be read as another's.
  auto sealed = [](const std::string& pad) {
    Json::Value item(Json::objectValue);
    item["padCode"] = pad;
    item["streamType"] = 2;
    item["roomToken"] = "rt";
    item["roomCode"] = "room-" + pad;
    item["appId"] = "app";
    item["signalServer"] = AESUtil::Encrypt("127.0.0.1:1", pad);
    item["stuns"] = AESUtil::Encrypt("[]", pad);
    item["turns"] = AESUtil::Encrypt("[]", pad);
    item["videoCodec"] = "h264";
    item["reportSdkLog"] = false;
    return item;
  };
  auto reply = [](Json::Value data) {
    Json::Value body(Json::objectValue);
    body["code"] = 200;
    body["msg"] = "success";
    body["data"] = std::move(data);
    return utils::toJsonString(body);
  };
  auto list = [&](std::vector<Json::Value> entries) {
    Json::Value array(Json::arrayValue);
    for (auto& entry : entries) array.append(entry);
    return array;
  };
  // Well formed apart from its stream type. It stands between two good items, so the first one
  // would be started if the reply were applied while it is still being checked.
  Json::Value byteRtc = sealed("P2");
  byteRtc["streamType"] = 1;
  struct Case {
    const char* name;
    Json::Value fault;
    int code;
    std::string message;
    // How often the emulator applies the fault. One is enough unless the client sends the request
    // again by itself.
    int times = 1;
  };
  auto body = [](const std::string& text) {
    Json::Value f(Json::objectValue);
    f["action"] = "body";
    f["contentType"] = "application/json";
    f["body"] = text;
    return f;
  };
  Json::Value html(Json::objectValue);
  html["action"] = "status";
  html["status"] = 502;
  Json::Value busy(Json::objectValue);
  busy["action"] = "code";
  busy["code"] = 500;
  busy["msg"] = "server busy";
  Json::Value drop(Json::objectValue);
  drop["action"] = "drop";
  const std::vector<Case> cases = {
      {"an HTML error page", html, -1, p2p_batch::kInvalidResponse},
      {"nesting deeper than the reader takes", body(std::string(1001, '[')), -1, p2p_batch::kInvalidResponse},
      {"the service's code 500", busy, 500, "server busy"},
      {"two items for three pads", body(reply(list({sealed("P1"), sealed("P2")}))), -1,
       p2p_batch::kInvalidCredentials},
      {"the second item of stream type 1", body(reply(list({sealed("P1"), byteRtc, sealed("P3")}))), -1,
       p2p_batch::kInvalidCredentials},
      // more than once: the client tries a dropped reused connection again
      {"no answer at all", drop, 52, HttpClient::getErrorStr(52), 5},
  };
  uint64_t requestId = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json::Value spec = c.fault;
    spec["times"] = c.times;
    // Removes what the previous case may have left, so that exactly one fault is active in each
    // round.
    emulator_->control("DELETE", "/faults");
    fault(spec);
    // The observer collects results over all cases, so the wait is for one more than there were
    // before.
    const size_t before = observer_.results().size();
    batch_->start(config({"P1", "P2", "P3"}, ++requestId));
    ASSERT_TRUE(observer_.waitResults(before + 1));
    const auto result = observer_.results().back();
    EXPECT_EQ(result.requestId, requestId);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(result.pads, (std::vector<std::string>{"P1", "P2", "P3"}));
    EXPECT_TRUE(startedPads({"P1", "P2", "P3"}).empty()) << "the whole reply is checked before any of it is used";
    for (const char* pad : {"P1", "P2", "P3"}) EXPECT_TRUE(batch_->contains(pad)) << "created, idle";
  }
  // Six rounds started P1 without a stop in between, and still only one client was made for it.
  EXPECT_EQ(clients_.made("P1").size(), 1u) << "a pad that has a client keeps it";
  EXPECT_TRUE(clients_.groupStreamTypes().empty());
  // These failures are told through the batch result alone and do not also appear as errors, so an
  // application does not hear of them twice.
  EXPECT_TRUE(observer_.errors().empty());
}

TEST_F(BatchP2pTest, ATransferThatFailsGivesTheTransferCodeAndItsText) {
  // A local port on which nothing is expected to listen, so the connection itself fails and there
  // is no HTTP reply to read a code from.
  makeBatch("http://127.0.0.1:1");
  batch_->start(config({"P1"}, 5));
  ASSERT_TRUE(observer_.waitResults(1));
  const auto result = observer_.results().front();
  EXPECT_EQ(result.code, 7);
  EXPECT_EQ(result.message, HttpClient::getErrorStr(7));
  EXPECT_EQ(result.pads, std::vector<std::string>{"P1"});
}

// The counterpart to the faults above: here each item passes the check of the whole reply, and the
// trouble shows only when one pad's address is decrypted. By then the damage is limited to that
// pad.
TEST_F(BatchP2pTest, APadWhoseRoomDoesNotDecryptFailsAloneAndTheOthersStart) {
  Json::Value items(Json::arrayValue);
  for (const char* pad : {"P1", "P2", "P3"}) {
    Json::Value item(Json::objectValue);
    item["padCode"] = pad;
    item["streamType"] = 2;
    item["roomToken"] = "rt";
    item["roomCode"] = std::string("room-") + pad;
    item["appId"] = "app";
    // P2's address is sealed with another pad's key
    item["signalServer"] = AESUtil::Encrypt("127.0.0.1:1", std::string(pad) == "P2" ? "P1" : pad);
    item["stuns"] = "";
    item["turns"] = "";
    item["videoCodec"] = "h264";
    item["reportSdkLog"] = true;
    items.append(item);
  }
  Json::Value body(Json::objectValue);
  body["code"] = 200;
  body["data"] = items;
  Json::Value spec(Json::objectValue);
  spec["action"] = "body";
  spec["body"] = utils::toJsonString(body);
  fault(spec);
  batch_->start(config({"P1", "P2", "P3"}, 9));
  // One request, two results: the pads that started come first with code 0, then the one that
  // failed with its own message.
  ASSERT_TRUE(observer_.waitResults(2));
  const auto results = observer_.results();
  EXPECT_EQ(results[0].code, 0);
  EXPECT_EQ(results[0].pads, (std::vector<std::string>{"P1", "P3"}));
  EXPECT_EQ(results[1].requestId, 9u);
  EXPECT_EQ(results[1].code, -1);
  EXPECT_EQ(results[1].message, p2p_batch::kInvalidCredentials);
  EXPECT_EQ(results[1].pads, std::vector<std::string>{"P2"});
  EXPECT_EQ(startedPads({"P1", "P2", "P3"}), (std::vector<std::string>{"P1", "P3"}));
  EXPECT_TRUE(batch_->contains("P2")) << "left idle, as after any failed start";
}

TEST_F(BatchP2pTest, APadStoppedDuringADelayedReplyNeverStarts) {
  // The delay of 1500 ms is real time. It leaves room to stop P2 and to see that no result has
  // arrived yet.
  Json::Value delay(Json::objectValue);
  delay["delayMs"] = 1500;
  fault(delay);
  batch_->start(config({"P1", "P2", "P3"}, 3));
  batch_->stop("P2");
  EXPECT_FALSE(batch_->contains("P2"));
  EXPECT_TRUE(observer_.results().empty()) << "the reply is still on its way";
  ASSERT_TRUE(observer_.waitResults(1));
  const auto result = observer_.results().front();
  EXPECT_EQ(result.code, 0);
  // The result still names P2, since it answers the request as it was sent. Whether a pad really
  // starts is decided by its client, and that was gone when the reply came.
  EXPECT_EQ(result.pads, (std::vector<std::string>{"P1", "P2", "P3"}));
  EXPECT_EQ(startedPads({"P1", "P2", "P3"}), (std::vector<std::string>{"P1", "P3"}));
  auto stopped = clients_.first("P2");
  EXPECT_TRUE(stopped->called("stop"));
  EXPECT_TRUE(stopped->called("setVideoSink null"));
  EXPECT_EQ(clients_.groupStreamTypes(), std::vector<int>{2});
}

TEST_F(BatchP2pTest, AReplyForAPadStartedAgainMeanwhileStartsOnlyTheNewClient) {
  Json::Value delay(Json::objectValue);
  delay["delayMs"] = 800;
  // Delays only the first request, so the second reply can overtake it. The late one then finds a
  // client for P1, but not the one it was sent for.
  delay["times"] = 1;
  fault(delay);
  batch_->start(config({"P1"}, 1));
  batch_->stop("P1");
  batch_->start(config({"P1"}, 2));
  ASSERT_TRUE(observer_.waitResults(2));
  for (const auto& result : observer_.results()) EXPECT_EQ(result.code, 0);
  const auto made = clients_.made("P1");
  ASSERT_EQ(made.size(), 2u);
  clients_.drain();
  EXPECT_FALSE(made[0]->called("start"));
  EXPECT_TRUE(made[0]->called("stop"));
  const auto calls = made[1]->calls();
  // Exactly one start: the old reply must neither revive the stopped client nor start the new one
  // a second time with the old room.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "start"), 1);
}

TEST_F(BatchP2pTest, VisibilityAndSinksReachOnlyPadsWithAClient) {
  struct NullSink : VideoRenderSink {
    void onFrame(std::shared_ptr<VideoFrame>&) override {}
  } sink;
  // Nothing of these reaches anybody: no pad has a client yet.
  batch_->subscribe("P1");
  batch_->unsubscribe("P1");
  batch_->setVideoSink("P1", &sink);
  batch_->setOverlaySink("P1", &sink);
  batch_->subscribe(std::vector<std::string>{"P1", "P2"});
  EXPECT_TRUE(clients_.made("P1").empty());

  Json::Value hold(Json::objectValue);
  // The request is left without an answer, so no room arrives and the clients stay idle. The calls
  // recorded below come from the test's own calls alone.
  hold["action"] = "noAnswer";
  fault(hold);
  batch_->start(config({"P1", "P2"}));
  batch_->setVideoSink("P1", &sink);
  batch_->subscribe(std::vector<std::string>{"P1", "P2"});
  batch_->unsubscribe("P2");
  batch_->setVideoSink("P1", nullptr);
  batch_->setOverlaySink("P1", &sink);
  auto p1 = clients_.first("P1");
  auto p2 = clients_.first("P2");
  // Calls reach a client asynchronously. enableVideo is waited for before the recorded lists are
  // compared.
  ASSERT_TRUE(p1->waitForCall("enableVideo 1"));
  ASSERT_TRUE(p2->waitForCall("enableVideo 0"));
  // The full list for P2 shows that the sink set for P1 did not reach it, that its two visibility
  // changes kept their order and that it was not started.
  EXPECT_EQ(p2->calls(), (std::vector<std::string>{"setSessionObserver null", "setVideoSink null", "enableVideo 1",
                                                   "enableVideo 0"}));
  EXPECT_TRUE(p1->called("setVideoSink"));
  EXPECT_EQ(p1->sink(), nullptr);
  EXPECT_TRUE(p1->called("setOverlayVideoSink")) << "a phone window's sink beside the tile's";
  EXPECT_FALSE(p2->called("setOverlayVideoSink"));

  batch_->stopAll();
  EXPECT_FALSE(batch_->contains("P1"));
  EXPECT_FALSE(batch_->contains("P2"));
  ASSERT_TRUE(p1->waitForCall("stop"));
  ASSERT_TRUE(p2->waitForCall("stop"));
  EXPECT_TRUE(p1->called("setOverlayVideoSink null")) << "no picture reaches the window's sink after the stop";
  batch_->subscribe("P1");
  clients_.drain();
  const auto after = p1->calls();
  // The one call dates from before stopAll. The subscribe after it finds no client for P1,
  // although the test still holds the old object.
  EXPECT_EQ(std::count(after.begin(), after.end(), "enableVideo 1"), 1) << "stopped pads are gone";
}

TEST_F(BatchP2pTest, ABatchDestroyedWithItsRequestInFlightReportsNothing) {
  Json::Value delay(Json::objectValue);
  delay["delayMs"] = 600;
  fault(delay);
  batch_->start(config({"P1", "P2"}, 77));
  // The request must have reached the emulator before the session is destroyed; otherwise there
  // might be no reply on its way to test with.
  ASSERT_TRUE(waitForRequests(1)) << "the request is on its way";
  // Keeps the client alive beyond the session, so its stop and the absence of a start can still be
  // checked.
  auto p1 = clients_.first("P1");
  batch_.reset();  // observer still set: only the unregistered owner keeps the reply away
  EXPECT_TRUE(p1->waitForCall("stop"));

  // A later request with the same delay answers after the first one's reply.
  makeBatch(emulator_->addresses()["sdkHttp"].asString());
  batch_->start(config({"P3"}, 78));
  ASSERT_TRUE(observer_.waitResults(1));
  const auto results = observer_.results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].requestId, 78u);
  EXPECT_FALSE(p1->called("start"));
}

TEST_F(BatchP2pTest, TheLogNamesTheRequestAndTheRoomsButNoSecret) {
  const std::string password = "turn-secret-7788";
  Json::Value item(Json::objectValue);
  item["padCode"] = "P1";
  item["streamType"] = 2;
  item["roomToken"] = "rt";
  item["roomCode"] = "room-P1";
  item["appId"] = "app";
  item["signalServer"] = AESUtil::Encrypt("127.0.0.1:1", "P1");
  item["stuns"] = AESUtil::Encrypt("[]", "P1");
  // The password is placed inside the encrypted relay list, so it exists in readable form only
  // after the session has decrypted it.
  item["turns"] = AESUtil::Encrypt(R"([{"uri":"turn:127.0.0.1:3478","username":"u","pwd":")" + password + R"("}])", "P1");
  item["videoCodec"] = "h264";
  item["reportSdkLog"] = false;
  Json::Value body(Json::objectValue);
  body["code"] = 200;
  // The member does not exist yet; appending to the null value JsonCpp creates for it turns it
  // into an array.
  body["data"].append(item);
  Json::Value spec(Json::objectValue);
  spec["action"] = "body";
  spec["body"] = utils::toJsonString(body);
  fault(spec);
  // Set up before start so that the request's own log lines are captured as well.
  test::LogCapture log;
  batch_->start(config({"P1"}, 21));
  ASSERT_TRUE(observer_.waitResults(1));
  ASSERT_TRUE(clients_.first("P1")->waitForCall("start"));
  // Shows that the password really went through the session in plain text. Without this, its
  // absence from the log would prove nothing.
  EXPECT_NE(clients_.first("P1")->startTexts()[6].find(password), std::string::npos) << "handed to the client";
  EXPECT_TRUE(log.contains("BatchControlSessionWebrtcImpl::start called"));
  EXPECT_TRUE(log.contains(std::string("url ") + emulator_->addresses()["sdkHttp"].asString() + kPath));
  EXPECT_TRUE(log.contains(R"(body {"expire":86400,"pads":[{"padCode":"P1")"));
  EXPECT_TRUE(log.contains("response bytes "));
  EXPECT_TRUE(log.contains("WebRTC room ready, padCode P1 roomCode room-P1 streamType 2"));
  EXPECT_FALSE(log.contains(password));
  // The account token travels in a request header, while the log shows the URL and the body.
  EXPECT_FALSE(log.contains(test::Emulator::kAccountToken));
}

// Mixes calls from two threads with arriving replies. What is checked is the end state: after
// stopAll no pad is contained, and each client made on the way, replaced ones included, was
// stopped.
TEST_F(BatchP2pTest, CallsFromTwoThreadsWhileRepliesArriveEndWithEveryClientStopped) {
  struct NullSink : VideoRenderSink {
    void onFrame(std::shared_ptr<VideoFrame>&) override {}
  } sink;
  const std::vector<std::string> pads = {"P1", "P2", "P3"};
  auto caller = [&](unsigned seed) {
    // Each thread has its own generator with a fixed seed, so its sequence of calls is the same in
    // each run and only the interleaving varies. Sharing one generator would itself be a data
    // race.
    std::mt19937 random(seed);
    for (int i = 0; i < 1500; ++i) {
      const std::string& pad = pads[random() % pads.size()];
      switch (random() % 7) {
        case 0: batch_->start(config({pad}, static_cast<uint64_t>(i))); break;
        case 1: batch_->stop(pad); break;
        case 2: batch_->subscribe(pad); break;
        case 3: batch_->unsubscribe(pad); break;
        case 4: batch_->setVideoSink(pad, random() % 2 ? &sink : nullptr); break;
        case 5: batch_->contains(pad); break;
        default: batch_->subscribe(pads); break;
      }
    }
  };
  std::thread first(caller, 1u), second(caller, 2u);
  first.join();
  second.join();
  // Called only after both threads have joined, so no late start can add a client behind it.
  batch_->stopAll();
  for (const auto& pad : pads) EXPECT_FALSE(batch_->contains(pad));
  // The stops are queued calls too; they have to run before the clients are looked at.
  clients_.drain();
  for (const auto& pad : pads)
    for (const auto& client : clients_.made(pad)) EXPECT_TRUE(client->called("stop")) << pad;
  // The session is destroyed inside the test, while the sink on this stack frame is still alive,
  // because clients may have been given its address.
  batch_->setBatchControlObserver(nullptr);
  batch_.reset();  // requests still in flight are dropped with their owner
}

}  // namespace
}  // namespace corvane
