#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <future>
#include <thread>

#include "FrameCounter.h"
#include "JsonLineProcess.h"
#include "TestPeer.h"
#include "rtc/VideoReceiveStream.h"

namespace rtc::test {
namespace {

// Our side of the call: trickles its candidates to the phone.
class PhonePeer : public TestPeer {
 public:
  PhonePeer(PeerConnectionFactory& factory, JsonLineProcess& phone) : TestPeer(factory), phone_(phone) {}
  void onIceCandidate(const IceCandidate& candidate) override {
    TestPeer::onIceCandidate(candidate);
    Json::Value command;
    command["cmd"] = "candidate";
    command["mlineIndex"] = candidate.mlineIndex;
    command["candidate"] = candidate.candidate;
    phone_.command(command);
  }

 private:
  JsonLineProcess& phone_;
};

template <class Step>
bool await(Step step) {
  auto done = std::make_shared<std::promise<bool>>();
  auto result = done->get_future();
  step(done);
  return result.wait_for(std::chrono::seconds(10)) == std::future_status::ready && result.get();
}

Json::Value sendCommand(const std::string& text, bool binary) {
  Json::Value command;
  command["cmd"] = "send";
  command["text"] = text;
  command["binary"] = binary;
  return command;
}

// The phone (an independent webrtcbin program) offers H.264, Opus and its
// own data channel; we answer, as the clients do.
TEST(PhoneMediaInteropTest, ReceivesThePhonePictureAndTalksOnItsChannel) {
  auto factory = makeTestFactory("phone");
  ASSERT_TRUE(factory);
  JsonLineProcess phone;
  std::unique_ptr<PhonePeer> peer = std::make_unique<PhonePeer>(*factory, phone);
  ASSERT_TRUE(peer->pc);
  PhonePeer* ours = peer.get();
  // On any early return the phone's reader stops before the peer it feeds goes.
  std::shared_ptr<void> stopFirst(nullptr, [&phone](void*) { phone.stop(); });
  ASSERT_TRUE(phone.start(PHONE_MEDIA_BINARY, {"--pad-code", "PM-INTEROP", "--width", "640", "--height", "480"},
                          [ours](const Json::Value& event) {
                            if (event.get("event", "").asString() != "candidate") return;
                            IceCandidate candidate;
                            candidate.mid = event.get("mid", "").asString();
                            candidate.mlineIndex = event.get("mlineIndex", 0).asInt();
                            candidate.candidate = event.get("candidate", "").asString();
                            if (!candidate.candidate.empty()) ours->pc->addIceCandidate(candidate, nullptr);
                          }));
  ASSERT_TRUE(phone.waitEvent("ready", nullptr)) << "phone-media did not start";

  auto started = std::chrono::steady_clock::now();
  Json::Value offerCommand;
  offerCommand["cmd"] = "offer";
  ASSERT_TRUE(phone.command(offerCommand));
  Json::Value offer;
  ASSERT_TRUE(phone.waitEvent("sdp", &offer));
  ASSERT_EQ(offer["type"].asString(), "offer");
  ASSERT_TRUE(await([&](auto done) {
    peer->pc->setRemoteDescription({SdpType::kOffer, offer["sdp"].asString()},
                                   [done](const RtcError& e) { done->set_value(e.ok()); });
  }));
  SessionDescription answer;
  ASSERT_TRUE(await([&](auto done) {
    peer->pc->createAnswer([done, &answer](const RtcError& e, const SessionDescription& d) {
      answer = d;
      done->set_value(e.ok());
    });
  }));
  ASSERT_TRUE(await([&](auto done) {
    peer->pc->setLocalDescription(answer, [done](const RtcError& e) { done->set_value(e.ok()); });
  }));
  Json::Value remote;
  remote["cmd"] = "remote";
  remote["type"] = "answer";
  remote["sdp"] = answer.sdp;
  ASSERT_TRUE(phone.command(remote));
  ASSERT_TRUE(peer->waitConnected());

  // Picture: H.264 decoded to I420 at the size the phone was given, and it keeps coming.
  auto stream = peer->waitVideoStream();
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->codec(), "H264");
  EXPECT_NE(stream->remoteSsrc(), 0u);
  FrameCounter frames;
  stream->addOrUpdateSink(&frames);
  ASSERT_TRUE(frames.waitFrames(1, 5000));
  EXPECT_LT(frames.first() - started, std::chrono::seconds(5));
  ASSERT_TRUE(frames.waitFrames(30));
  EXPECT_EQ(frames.size(), (std::pair<int, int>{640, 480}));
  EXPECT_TRUE(frames.planesValid());
  int before = frames.count();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_GE(frames.count() - before, 54) << "30 frames a second, at most a tenth lost";

  // The phone's channel: its screen report first, then messages both ways, text and binary.
  auto channel = peer->waitRemoteChannel();
  ASSERT_TRUE(channel);
  EXPECT_EQ(channel->label(), "phone");
  ChannelRecorder recorder(channel);
  ASSERT_TRUE(recorder.waitState(DataChannelState::kOpen));
  ASSERT_TRUE(recorder.waitMessages(1));
  EXPECT_NE(recorder.messages()[0].data.find("refreshUiType"), std::string::npos);
  EXPECT_FALSE(recorder.messages()[0].binary);

  const std::string binaryOut("\x01\x02 to phone \x00 end", 17);
  EXPECT_TRUE(channel->send({"text to phone", false}));
  EXPECT_TRUE(channel->send({binaryOut, true}));
  auto received = [&](const std::string& text, bool binary) {
    return phone.waitEvent("message", nullptr, 5000, [&](const Json::Value& e) {
      return e["label"].asString() == "phone" && e["text"].asString() == text && e["binary"].asBool() == binary;
    });
  };
  EXPECT_TRUE(received("text to phone", false));
  EXPECT_TRUE(received(binaryOut, true));
  // Empty messages of both kinds reach the phone and leave the channel open.
  EXPECT_TRUE(channel->send({"", false}));
  EXPECT_TRUE(channel->send({"", true}));
  EXPECT_TRUE(channel->send({"after the empty ones", false}));
  EXPECT_TRUE(received("after the empty ones", false));
  int empties = 0;
  for (const Json::Value& e : phone.events())
    if (e["event"].asString() == "message" && e["label"].asString() == "phone" && e["text"].asString().empty())
      ++empties;
  EXPECT_EQ(empties, 2);
  EXPECT_EQ(channel->state(), DataChannelState::kOpen);

  const std::string binaryIn("\x03\x04 from phone \x00 end", 19);
  ASSERT_TRUE(phone.command(sendCommand("text from phone", false)));
  ASSERT_TRUE(phone.command(sendCommand(binaryIn, true)));
  ASSERT_TRUE(recorder.waitMessages(3));
  auto messages = recorder.messages();
  EXPECT_EQ(messages[1].data, "text from phone");
  EXPECT_FALSE(messages[1].binary);
  EXPECT_EQ(messages[2].data, binaryIn);
  EXPECT_TRUE(messages[2].binary);
  EXPECT_TRUE(phone.waitEvent("state", nullptr, 1000, [](const Json::Value& e) {
    return e["name"].asString() == "connection" && e["value"].asString() == "connected";
  })) << "the phone sees the call connected too";

  // The phone closes its channel: ours reports it.
  Json::Value closeCommand;
  closeCommand["cmd"] = "closeChannel";
  ASSERT_TRUE(phone.command(closeCommand));
  EXPECT_TRUE(recorder.waitState(DataChannelState::kClosed, 5000));
  EXPECT_FALSE(channel->send({"too late", false}));
  EXPECT_TRUE(peer->callbacksOnSignalingThread());
  EXPECT_TRUE(recorder.callbacksOnSignalingThread());

  // Close: our side first, then the phone exits by itself and is reaped.
  stream->removeSink(&frames);
  peer->pc->close();
  EXPECT_EQ(peer->pc->connectionState(), PeerConnectionState::kClosed);
  pid_t pid = phone.pid();
  EXPECT_EQ(phone.stop(), 0) << "phone-media should exit cleanly on stop";
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH) << "no child left";
}

}  // namespace
}  // namespace rtc::test
