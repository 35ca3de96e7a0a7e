// The session against a scripted room and a phone peer of its own factory:
// the signalling protocol, the offer and answer, held candidates and the words
// the observer hears. The phone sends no media here.
#include "client/p2p/WebrtcClient.h"
#include "core/engine/ConfigUtil.h"
#include "core/engine/utils.h"
#include "core/media/WebrtcEngine.h"
#include "rtc/TaskThread.h"
#include "support/LogCapture.h"
#include "support/ParseJson.h"
#include "support/RecordingObserver.h"
#include "support/ScriptedPhone.h"
#include "support/TestRoomServer.h"
#include "TestCertificates.h"
#include "TestWebsocketServer.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <json/reader.h>

#include <cstdlib>

namespace corvane {
namespace {

using test::RecordingObserver;
using test::ScriptedPhone;
using test::TestRoomServer;
using test::parseJson;


// The data is serialised first and stored as a string member, because the session expects text
// there and not a nested object.
std::string roomFrame(const std::string& event, const Json::Value& data) {
  Json::Value frame;
  frame["data"] = utils::toJsonString(data);
  frame["event"] = event;
  return utils::toJsonString(frame);
}

// Adds the inner level: the value becomes text inside data, which roomFrame() turns into text
// again. An sdp is therefore wrapped in three layers of JSON by the time it is sent.
std::string specified(const std::string& key, const Json::Value& value) {
  Json::Value data;
  data["key"] = key;
  data["value"] = utils::toJsonString(value);
  return roomFrame("specifiedMsg", data);
}

// The same body serves offer, re_offer and re_answer. The key alone tells the session which one it
// has.
std::string offerFrame(const std::string& key, const std::string& sdp) {
  Json::Value value;
  value["sdp"] = sdp;
  return specified(key, value);
}

// The phone's candidate as the room carries it to the session.
std::string candidateFrame(const rtc::IceCandidate& candidate) {
  Json::Value value;
  value["candidate"] = candidate.candidate;
  // Towards the session the stream id travels under id and the index under label. The session's
  // own candidates use the two names the other way round, as relayCandidates() reads them.
  value["id"] = candidate.mid;
  value["label"] = candidate.mlineIndex;
  return specified("ice_candidate", value);
}

// The payload of a frame the session sent, with its target.
struct Sent {
  std::string key;
  Json::Value value;
  std::string target;
};

// Undoes the nesting of an outgoing frame in three parses: the frame, the payload in its data, and
// the value inside that payload. Only the first target is kept, as the session addresses one user.
Sent readSent(const std::string& frame) {
  Json::Value outer = parseJson(frame);
  Json::Value payload = parseJson(outer["data"].asString());
  return {payload["key"].asString(), parseJson(payload["value"].asString()), outer["targetUserIds"][0].asString()};
}

class WebrtcClientSignallingTest : public ::testing::Test {
 protected:
  template <class F>
  auto call(F&& f) {
    // The signalling thread runs for the whole test: its result is always there.
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
      // A void call has no result to dereference, so it needs a branch of its own.
      engine->signaling_thread()->blockingCall(std::forward<F>(f));
    } else {
      return *engine->signaling_thread()->blockingCall(std::forward<F>(f));
    }
  }

  void SetUp() override {
    setenv("CORVANE_TEST_CAMERA", "1", 1);
    engine = WebrtcEngine::getInstance();
    if (std::getenv("P2P_TEST_LOG")) spdlog::set_level(spdlog::level::debug);
    // The phone peers get a factory of their own. It is a member of the fixture, so it outlives
    // the ScriptedPhone objects that the test bodies build on it.
    phones = rtc::test::makeTestFactory("phone");
    ASSERT_TRUE(phones);
    PhoneConfig config;
    config.padCode = "PAD0001";
    // The client is created, used and released on the signalling thread, so the tests reach it
    // through call() throughout.
    client = call([&] { return WebrtcClient::create(config); });
    call([&] { client->setSessionObserver(&observer); });
  }
  void TearDown() override {
    // The observer is declared after the client and so is destroyed before it. Stopping, detaching
    // and dropping the client here keeps it from reporting to an observer that is gone. Some tests
    // have already stopped the client, so a repeated stop() has to be harmless.
    call([&] {
      client->stop();
      client->setSessionObserver(nullptr);
      client.reset();
    });
  }

  // The token is a fixed, recognisable text, so that tests can look for it in the address the room
  // saw and in the log. Without server lists the session starts with empty texts for both.
  void startAgainst(const std::string& address, const std::string& stuns = "", const std::string& turns = "") {
    call([&] { client->start("app", "room", "room-token-secret", "user", address, stuns, turns); });
  }

  // Joins, takes the phone's offer and connects; returns the phone.
  std::unique_ptr<ScriptedPhone> connectPhone(TestRoomServer& room) {
    // The caller must have seen "onWSStatus open" first. The order of the frames matters: the join
    // names the user the answer goes to, and the offer creates the connection without which the
    // candidates would be dropped.
    auto phone = std::make_unique<ScriptedPhone>(*phones);
    room.send(roomFrame("ownJoinRoom", parseJson(R"({"users":[{"userId":"phone_PAD0001"}]})")));
    room.send(offerFrame("offer", phone->createOffer()));
    for (const auto& candidate : phone->waitCandidates(1)) room.send(candidateFrame(candidate));
    const Sent answer = readSent(room.waitFrame("answer"));
    EXPECT_EQ(answer.key, "answer");
    EXPECT_EQ(answer.target, "phone_PAD0001");
    EXPECT_TRUE(phone->applyAnswer(answer.value["sdp"].asString()));
    // Starts from frame 0, because our candidates may have been sent while the answer was still
    // being applied.
    relayCandidates(room, *phone, 0);
    return phone;
  }

  // Our candidates from the room to the phone (index under id, stream id under label).
  void relayCandidates(TestRoomServer& room, ScriptedPhone& phone, size_t from) {
    // Waits for one candidate and then takes a single snapshot of the frames. Candidates sent
    // after that are not passed on by this call.
    room.waitFrame("ice_candidate", from);
    const auto frames = room.frames();
    for (size_t i = from; i < frames.size(); ++i) {
      const Sent sent = readSent(frames[i]);
      // The snapshot also holds other frames, such as the answer, which are passed over.
      if (sent.key != "ice_candidate") continue;
      EXPECT_TRUE(sent.value["id"].isInt()) << frames[i];
      EXPECT_TRUE(sent.value["label"].isString()) << frames[i];
      // Puts the swapped names back in the order of IceCandidate: stream id, index, candidate
      // text.
      phone.addCandidate({sent.value["label"].asString(), sent.value["id"].asInt(), sent.value["candidate"].asString()});
    }
  }

  WebrtcEngine* engine = nullptr;
  std::unique_ptr<rtc::PeerConnectionFactory> phones;
  std::shared_ptr<WebrtcClient> client;
  RecordingObserver observer;
};

TEST_F(WebrtcClientSignallingTest, JoinsTheRoomByTokenAndBuildsTheServerLists) {
  // The capture begins before the session starts, so that the check for the token at the end
  // covers the whole join.
  test::LogCapture log;
  TestRoomServer room;
  startAgainst(room.address(), R"([{"uri":"stun:127.0.0.1:3478"},{"uri":"stun:127.0.0.1:3479"}])",
               R"([{"uri":"turn:127.0.0.1:3478","username":"u","pwd":"p"}])");
  ASSERT_TRUE(observer.waitFor("onWSStatus open"));
  // The room token is the path of the websocket request.
  EXPECT_EQ(room.target(), "/room-token-secret");
  const auto servers = call([&] { return client->iceServers(); });
  // Two STUN entries and one TURN entry give three servers in that order, so index 2 is the TURN
  // server, the one with a user name and password.
  ASSERT_EQ(servers.size(), 3u);
  EXPECT_EQ(servers[0].urls, std::vector<std::string>{"stun:127.0.0.1:3478"});
  EXPECT_TRUE(servers[0].username.empty());
  EXPECT_EQ(servers[2].urls, std::vector<std::string>{"turn:127.0.0.1:3478"});
  EXPECT_EQ(servers[2].username, "u");
  EXPECT_EQ(servers[2].password, "p");
  EXPECT_EQ(call([&] { return client->getEngineType(); }), 2);
  EXPECT_FALSE(log.contains("room-token-secret")) << "the room token is never logged";
}

TEST_F(WebrtcClientSignallingTest, TheLastUserOfTheRoomIsTheTargetAndUnknownEventsAreLogged) {
  test::LogCapture log;
  TestRoomServer room;
  startAgainst(room.address());
  ASSERT_TRUE(observer.waitFor("onWSStatus open"));
  room.send(roomFrame("ownJoinRoom", parseJson(R"({"users":[{"userId":"first"},{"userId":"second"}]})")));
  // Neither an empty user list nor the exit of the target itself may clear the target: "second" is
  // still expected after both.
  room.send(roomFrame("ownJoinRoom", parseJson(R"({"users":[]})")));
  room.send(roomFrame("userExitRoom", parseJson(R"({"user":{"userId":"second"}})")));
  room.send(roomFrame("noSuchEvent", parseJson("{}")));
  room.send("not json at all");
  // Well-formed on the outside, but the candidate inside has no text and a label that is not an
  // integer, so it has to be ignored.
  room.send(R"({"event":"specifiedMsg","data":"{\"key\":\"ice_candidate\",\"value\":\"{\\\"label\\\":\\\"x\\\"}\"}"})");
  // Frames arrive in the order they were sent, so once this event is logged the joins and the exit
  // before it have been handled and the target can be read.
  ASSERT_TRUE(TestRoomServer::waitFor([&] { return log.contains("noSuchEvent not support event"); }));
  EXPECT_EQ(call([&] { return client->remoteUserId(); }), "second");
  // Sent after the two broken frames, so a new target also shows that the session went on reading
  // past them.
  room.send(roomFrame("otherUserJoinRoom", parseJson(R"({"user":{"userId":"phone_late"}})")));
  ASSERT_TRUE(TestRoomServer::waitFor([&] { return call([&] { return client->remoteUserId(); }) == "phone_late"; }));
  // Users joining do not create a connection. That takes an offer.
  EXPECT_EQ(call([&] { return client->peerConnection(); }), nullptr);
}

TEST_F(WebrtcClientSignallingTest, CandidatesBeforeTheOfferAreDroppedAndBeforeItsDescriptionHeld) {
  test::LogCapture log;
  TestRoomServer room;
  startAgainst(room.address());
  ASSERT_TRUE(observer.waitFor("onWSStatus open"));
  ScriptedPhone phone(*phones);
  // The offer and its candidates are made once and used in all three stages below: with no
  // connection, after a refused offer, and with the real one.
  const std::string offer = phone.createOffer();
  const auto candidates = phone.waitCandidates(1);
  ASSERT_FALSE(candidates.empty());

  // No connection yet: a re_offer applies nothing, a candidate is dropped.
  room.send(offerFrame("re_offer", offer));
  room.send(candidateFrame(candidates[0]));
  // The join serves as a marker: when its user has become the target, the two frames sent before
  // it have been handled, and the checks that nothing happened mean something.
  room.send(roomFrame("ownJoinRoom", parseJson(R"({"users":[{"userId":"phone_PAD0001"}]})")));
  ASSERT_TRUE(TestRoomServer::waitFor([&] { return call([&] { return client->remoteUserId(); }) == "phone_PAD0001"; }));
  EXPECT_EQ(call([&] { return client->peerConnection(); }), nullptr);
  EXPECT_EQ(call([&] { return client->pendingRemoteCandidates(); }), 0u);

  // An offer the connection refuses leaves no remote description: candidates wait.
  room.send(offerFrame("offer", "v=0\r\nnot a session\r\n"));
  // Now a connection exists but has no remote description, so all of these must be counted as
  // pending, in contrast to the one dropped above.
  for (const auto& candidate : candidates) room.send(candidateFrame(candidate));
  ASSERT_TRUE(TestRoomServer::waitFor(
      [&] { return call([&] { return client->pendingRemoteCandidates(); }) == candidates.size(); }));
  // The refusal is logged from the connection's own callback, which may come later.
  EXPECT_TRUE(TestRoomServer::waitFor([&] { return log.contains("SetRemoteDescription faild"); }));
  EXPECT_TRUE(TestRoomServer::waitFor([&] { return log.contains("remote description not set, queueing ice candidate"); }));
  // A wait of zero looks only at the frames already received: the refused offer must not have been
  // answered.
  EXPECT_TRUE(room.waitFrame("answer", 0, std::chrono::milliseconds(0)).empty());

  // The real offer: the held candidates go in right after it, then the answer.
  room.send(offerFrame("offer", offer));
  const Sent answer = readSent(room.waitFrame("answer"));
  EXPECT_EQ(answer.key, "answer");
  // Needs no wait: the answer goes out after the held candidates were applied, so having received
  // it means the queue is already empty.
  EXPECT_EQ(call([&] { return client->pendingRemoteCandidates(); }), 0u);
  EXPECT_TRUE(log.contains("SetRemoteDescription success, processing " + std::to_string(candidates.size()) +
                           " pending ice candidates"));
  ASSERT_TRUE(phone.applyAnswer(answer.value["sdp"].asString()));
  relayCandidates(room, phone, 0);
  EXPECT_TRUE(phone.waitConnected());
}

TEST_F(WebrtcClientSignallingTest, ConnectsWithChatAndThePhoneChannelAndRenegotiatesWithTheReprefix) {
  TestRoomServer room;
  startAgainst(room.address());
  ASSERT_TRUE(observer.waitFor("onWSStatus open"));
  auto phone = connectPhone(room);
  ASSERT_TRUE(phone->waitConnected());

  // Input goes out on "chat", byte for byte.
  auto chat = phone->waitChannel("chat");
  ASSERT_TRUE(chat);
  rtc::test::ChannelRecorder chatRecorder(chat);
  // The channel may have opened before the recorder was attached, in which case no change of state
  // is seen. The current state is therefore accepted as well.
  ASSERT_TRUE(chatRecorder.waitState(rtc::DataChannelState::kOpen) || chat->state() == rtc::DataChannelState::kOpen);
  const std::string tap = "{\"action\":0,\"touchType\":\"gesture\",\"x\":100,\"y\":200}\n";
  call([&] { client->sendMessage(tap, false); });
  ASSERT_TRUE(chatRecorder.waitMessages(1));
  EXPECT_EQ(chatRecorder.messages()[0].data, tap);
  EXPECT_FALSE(chatRecorder.messages()[0].binary);

  // The phone's own channel: its messages reach the observer.
  rtc::test::ChannelRecorder phoneRecorder(phone->phoneChannel);
  ASSERT_TRUE(phoneRecorder.waitState(rtc::DataChannelState::kOpen) ||
              phone->phoneChannel->state() == rtc::DataChannelState::kOpen);
  // Sent as a binary message, unlike the text on "chat", and its data is again JSON within a
  // string. Width 720 and height 1280 must come out as "onScreenChange 720 1280 0".
  phone->phoneChannel->send({"{\"data\":\"{\\\"height\\\":1280,\\\"isVertical\\\":true,\\\"width\\\":720}\\n\","
                             "\"key\":\"refreshUiType\"}\n", true});
  ASSERT_TRUE(observer.waitFor("onScreenChange 720 1280 0"));
  const auto display = call([&] { return client->getRemoteDisplayInfo(); });
  EXPECT_EQ(display.width, 720);
  EXPECT_FALSE(display.swapped);

  // A local camera: the session's own offer goes out as re_offer.
  const size_t before = room.frames().size();
  // The frames were counted just before this, so the wait below cannot pick up anything from the
  // first negotiation.
  call([&] { client->startVideoCapture(0); });
  const Sent reOffer = readSent(room.waitFrame("re_offer", before));
  ASSERT_EQ(reOffer.key, "re_offer");
  // The phone takes the new line as inactive: this test carries no media (the
  // WebRTC layer as a receiver of a line added later is not what the phones run).
  const std::string reAnswer = phone->answer(reOffer.value["sdp"].asString(), [](std::string sdp) {
    // The search runs from the end because the new line is the last in the description. Both
    // attributes are 10 characters long, so the replacement leaves the rest of the text in place.
    const size_t last = sdp.rfind("a=recvonly");
    if (last != std::string::npos) sdp.replace(last, 10, "a=inactive");
    return sdp;
  });
  ASSERT_FALSE(reAnswer.empty());
  room.send(offerFrame("re_answer", reAnswer));
  // The re_answer must be applied before the test goes on. Until the state is stable, the phone's
  // next offer would collide with the session's own.
  ASSERT_TRUE(TestRoomServer::waitFor([&] {
    return call([&] { return client->peerConnection()->signalingState() == rtc::SignalingState::kStable; });
  }));
  // Started again after a stop, the camera feeds the same track: no new offer.
  call([&] {
    // Both calls run in one task on the signalling thread, so nothing else can run there between
    // the stop and the restart.
    client->stopVideoCapture();
    client->startVideoCapture(0);
  });
  // The phone's next offer is answered with the prefix too.
  const size_t beforeAnswer = room.frames().size();
  room.send(offerFrame("re_offer", phone->createOffer()));
  const Sent lastAnswer = readSent(room.waitFrame("re_answer", beforeAnswer));
  EXPECT_EQ(lastAnswer.key, "re_answer");
  // Counted over the whole run and only after the last answer has come: a restart that negotiated
  // again would make it 2.
  int offers = 0;
  for (const auto& frame : room.frames()) offers += readSent(frame).key == "re_offer";
  EXPECT_EQ(offers, 1);
}

TEST_F(WebrtcClientSignallingTest, OutOfRangeCamerasAreSkipped) {
  test::LogCapture log;
  TestRoomServer room;
  startAgainst(room.address());
  ASSERT_TRUE(observer.waitFor("onWSStatus open"));
  auto phone = connectPhone(room);
  // Valid camera numbers run from 0 to cameras - 1, so the count itself is the first one out of
  // range.
  const int cameras = call([&] { return client->getCameraCount(); });
  ASSERT_GE(cameras, 1);
  std::string name, id;
  EXPECT_TRUE(call([&] { return client->getCameraInfo(0, name, id); }));
  EXPECT_FALSE(id.empty());
  EXPECT_FALSE(call([&] { return client->getCameraInfo(cameras, name, id); }));
  const size_t before = room.frames().size();
  call([&] {
    // Tries both sides of the range: -1 just below it and the count just above. With one camera
    // that is -1 and 1.
    client->startVideoCapture(-1);
    client->startVideoCapture(cameras);
  });
  EXPECT_TRUE(log.contains("WebrtcClient::startVideoCapture: skip (empty list or cameraId out of range)"));
  // A skipped camera must not leave the session marked as renegotiating, as no answer would ever
  // come to end that state.
  EXPECT_FALSE(call([&] { return client->renegotiating(); }));
  EXPECT_EQ(room.frames().size(), before + 0) << "no offer for a camera that is not there";
}

TEST_F(WebrtcClientSignallingTest, AnAddressWithTheSecureSchemeJoinsOverTls) {
  test::TestCertificates certificates;
  ASSERT_TRUE(certificates.ok());
  // The authority has to be known before the session connects, since the server's certificate is
  // checked during the TLS handshake.
  ConfigUtil::instance()->setCaFile(certificates.caFile());
  test::TestWebsocketServer room(certificates.serverCert(), certificates.serverKey());
  startAgainst("wss://127.0.0.1:" + std::to_string(room.port()));
  ASSERT_TRUE(observer.waitFor("onWSStatus open"));
  EXPECT_EQ(room.targets(), std::vector<std::string>{"/room-token-secret"});
  // The setting belongs to the shared ConfigUtil instance and would otherwise carry over to the
  // tests that run after this one.
  ConfigUtil::instance()->setCaFile("");
}

TEST_F(WebrtcClientSignallingTest, ASocketClosedByTheServerReportsFail) {
  TestRoomServer room;
  startAgainst(room.address());
  ASSERT_TRUE(observer.waitFor("onWSStatus open"));
  room.close();
  ASSERT_TRUE(observer.waitFor("onWSStatus fail"));
  // The whole list is compared, so a "close" following the "fail", or another "open" by then,
  // would break the test.
  EXPECT_EQ(observer.calls(), (std::vector<std::string>{"onWSStatus open", "onWSStatus fail"}));
}

TEST_F(WebrtcClientSignallingTest, ASocketErrorReportsCloseAndNothingReconnects) {
  unsigned short port = 0;
  {
    // This server is started only to obtain a port. When the block ends nothing listens there, and
    // the connection attempt is refused.
    TestRoomServer gone;  // its port is free again once it is gone
    port = gone.port();
  }
  startAgainst("127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(observer.waitFor("onWSStatus close"));
  // An address without a host fails the same way.
  call([&] { client->start("", "", "token", "", "", "", ""); });
  // The same client is started a second time, so a failed start must leave it usable, and each
  // attempt reports its own "close".
  ASSERT_TRUE(TestRoomServer::waitFor([&] { return observer.count("onWSStatus close") == 2; }));
  EXPECT_EQ(observer.calls(), (std::vector<std::string>{"onWSStatus close", "onWSStatus close"}));
}

TEST_F(WebrtcClientSignallingTest, AfterStopNothingGoesOutAndInputFindsNoChannel) {
  TestRoomServer room;
  startAgainst(room.address());
  ASSERT_TRUE(observer.waitFor("onWSStatus open"));
  // No phone has made an offer, so there is no connection and no channel. The call must simply
  // return.
  call([&] { client->sendMessage("{\"touchType\":\"keystroke\"}\n", false); });  // no channel yet: lost
  call([&] { client->stop(); });
  EXPECT_EQ(call([&] { return client->peerConnection(); }), nullptr);
  // A second stop() finds everything already released and must do nothing. TearDown() calls it
  // once more.
  call([&] { client->stop(); });
}

}  // namespace
}  // namespace corvane
