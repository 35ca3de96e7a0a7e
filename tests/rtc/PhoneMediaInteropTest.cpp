#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "FrameCounter.h"
#include "PhoneCall.h"
#include "TestPeer.h"
#include "rtc/VideoReceiveStream.h"

namespace rtc::test {
namespace {

Json::Value sendCommand(const std::string& text, bool binary) {
  Json::Value command;
  command["cmd"] = "send";
  command["text"] = text;
  command["binary"] = binary;
  return command;
}

// Printable bytes, so they pass the phone's JSON lines as they are.
std::string letters(size_t size, int seed) {
  std::string text(size, 'a');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + seed + i / 26) % 26);
  return text;
}

// The bytes of the phone's binary messages after the one with that text, joined.
std::string binaryReceivedSince(const std::vector<Json::Value>& events, const std::string& after) {
  std::string joined;
  bool started = false;
  for (const Json::Value& e : events) {
    if (e["event"].asString() != "message" || e["label"].asString() != "phone" || !e["binary"].asBool()) continue;
    if (started) joined += e["text"].asString();
    if (e["text"].asString() == after) started = true;
  }
  return joined;
}

// A call with the phone (an independent webrtcbin program): it offers H.264,
// Opus and its own data channel; we answer, as the clients do.
class PhoneMediaInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    factory = makeTestFactory("phone");
    ASSERT_TRUE(factory);
    peer = std::make_unique<PhonePeer>(*factory, phone);
    ASSERT_TRUE(peer->pc);
  }
  // The phone's reader feeds the peer: it stops first.
  void TearDown() override {
    phone.stop();
    peer.reset();
  }

  void answerThePhone() {
    ASSERT_TRUE(phone.start(PHONE_MEDIA_BINARY, {"--pad-code", "PM-INTEROP", "--width", "640", "--height", "480"},
                            peer->candidateHandler()));
    ASSERT_TRUE(phone.waitEvent("ready", nullptr)) << "phone-media did not start";

    started = std::chrono::steady_clock::now();
    ASSERT_TRUE(answerPhoneOffer(phone, *peer, &offer, &answer));
    ASSERT_TRUE(peer->waitConnected());
  }

  std::unique_ptr<PeerConnectionFactory> factory;
  JsonLineProcess phone;
  std::unique_ptr<PhonePeer> peer;
  SessionDescription offer, answer;
  std::chrono::steady_clock::time_point started;
};

TEST_F(PhoneMediaInteropTest, ReceivesThePhonePictureAndTalksOnItsChannel) {
  answerThePhone();
  if (HasFatalFailure()) return;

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

  // Large messages: the phone says 262,144 bytes, so ours goes whole; its
  // webrtcbin hands a large one out in pieces, which must add up in order.
  const std::string large = letters(262144, 1);
  EXPECT_TRUE(channel->send({large, true}));
  EXPECT_TRUE(phone.waitEvents([&](const std::vector<Json::Value>& events) {
    return binaryReceivedSince(events, binaryOut) == large;
  })) << "the phone got " << binaryReceivedSince(phone.events(), binaryOut).size() << " bytes";

  const std::string binaryIn("\x03\x04 from phone \x00 end", 19);
  ASSERT_TRUE(phone.command(sendCommand("text from phone", false)));
  ASSERT_TRUE(phone.command(sendCommand(binaryIn, true)));
  const std::string largeIn = letters(200000, 2), largeText = letters(262144, 3);
  ASSERT_TRUE(phone.command(sendCommand(largeIn, true)));
  ASSERT_TRUE(phone.command(sendCommand(largeText, false)));
  ASSERT_TRUE(recorder.waitMessages(5));
  auto messages = recorder.messages();
  EXPECT_EQ(messages[1].data, "text from phone");
  EXPECT_FALSE(messages[1].binary);
  EXPECT_EQ(messages[2].data, binaryIn);
  EXPECT_TRUE(messages[2].binary);
  EXPECT_EQ(messages[3].data.size(), largeIn.size()) << "whole, not in pieces";
  EXPECT_TRUE(messages[3].data == largeIn && messages[3].binary);
  EXPECT_EQ(messages[4].data.size(), largeText.size());
  EXPECT_TRUE(messages[4].data == largeText && !messages[4].binary);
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

// "a=fmtp:<pt> ..." of the first payload type the m-section of this media
// ("video", "audio") maps to the codec; empty when there is none.
std::string fmtpOf(const std::string& sdp, const std::string& media, const std::string& codec, int* payloadType) {
  std::istringstream in(sdp);
  std::string line, section;
  int pt = -1;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("m=", 0) == 0) section = line.substr(2, line.find(' ') - 2);
    if (section != media) continue;
    if (pt < 0 && line.rfind("a=rtpmap:", 0) == 0 && line.find(" " + codec + "/") != std::string::npos)
      pt = std::atoi(line.c_str() + 9);
    if (pt >= 0 && line.rfind("a=fmtp:" + std::to_string(pt) + " ", 0) == 0) {
      if (payloadType) *payloadType = pt;
      return line.substr(line.find(' ') + 1);
    }
  }
  if (payloadType) *payloadType = pt;
  return {};
}

// As the answerer we learn the phone's streams from its offer: each
// transceiver and its SSRC right after the answer, and statistics that name
// every stream with its kind, mid and codec.
TEST_F(PhoneMediaInteropTest, AnswererKnowsEachStreamAndNamesItInTheStatistics) {
  answerThePhone();
  if (HasFatalFailure()) return;

  std::map<std::string, std::shared_ptr<RtpTransceiver>> byKind;
  for (const auto& t : peer->pc->transceivers()) byKind[t->kind() == MediaKind::kAudio ? "audio" : "video"] = t;
  ASSERT_EQ(byKind.size(), 2u) << "audio and video, known once the answer is made";
  for (const auto& [kind, t] : byKind) EXPECT_TRUE(t->mid()) << kind;
  // The phone's offer names its audio SSRC (its video one only comes with the media).
  EXPECT_NE(byKind["audio"]->remoteSsrc(), 0u);
  int offeredH264 = -1, offeredOpus = -1;
  fmtpOf(offer.sdp, "video", "H264", &offeredH264);
  fmtpOf(offer.sdp, "audio", "OPUS", &offeredOpus);
  ASSERT_GE(offeredH264, 0) << offer.sdp;

  // Statistics once both streams have packets and the phone sent a report.
  std::shared_ptr<const StatsReport> report;
  auto complete = [&] {
    report = statsReport(*peer->pc);
    if (!report) return false;
    int reported = 0;
    for (const Stats* s : report->ofType("remote-outbound-rtp")) reported += s->number("remoteTimestamp").value_or(0) > 0;
    if (reported < 2) return false;
    int flowing = 0;
    for (const Stats* s : report->ofType("inbound-rtp")) flowing += s->number("packetsReceived").value_or(0) > 0;
    return flowing == 2;
  };
  Waiter waiter;
  // The phone's RTCP reports come every few seconds.
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
       !complete() && std::chrono::steady_clock::now() < deadline;)
    waiter.waitFor([] { return false; }, 100);
  ASSERT_TRUE(report);
  if (std::getenv("RTC_TEST_LOG")) print(*report);
  ASSERT_EQ(report->ofType("inbound-rtp").size(), 2u);

  struct Expected {
    const char* mime;
    int payloadType;
    int clockRate;
  };
  const std::map<std::string, Expected> expected{{"audio", {"audio/opus", offeredOpus, 48000}},
                                                 {"video", {"video/H264", offeredH264, 90000}}};
  std::set<std::string> codecIds;
  for (const Stats* in : report->ofType("inbound-rtp")) {
    const std::string kind = in->text("kind").value_or("");
    ASSERT_TRUE(byKind.count(kind)) << "inbound-rtp " << in->id << " kind " << kind;
    SCOPED_TRACE(kind);
    EXPECT_EQ(in->text("mid"), byKind[kind]->mid());
    EXPECT_EQ(in->number("ssrc"), static_cast<double>(byKind[kind]->remoteSsrc()));
    const auto codecId = in->text("codecId");
    ASSERT_TRUE(codecId);
    codecIds.insert(*codecId);
    const Stats* codec = report->get(*codecId);
    ASSERT_TRUE(codec) << *codecId;
    EXPECT_EQ(codec->type, "codec");
    EXPECT_EQ(codec->text("mimeType"), std::string(expected.at(kind).mime));
    EXPECT_EQ(codec->number("payloadType"), expected.at(kind).payloadType);
    EXPECT_EQ(codec->number("clockRate"), expected.at(kind).clockRate);
    // The negotiated parameters; absent when the description gives none.
    const std::string fmtp = fmtpOf(answer.sdp, kind, kind == "audio" ? "OPUS" : "H264", nullptr);
    EXPECT_EQ(codec->text("sdpFmtpLine"), fmtp.empty() ? std::nullopt : std::optional<std::string>(fmtp));
  }
  EXPECT_EQ(codecIds.size(), 2u) << "audio and video have a codec each";
  EXPECT_NE(byKind["audio"]->remoteSsrc(), byKind["video"]->remoteSsrc());
  EXPECT_TRUE(report->ofType("outbound-rtp").empty()) << "we send nothing";

  bool nominated = false;
  for (const Stats* pair : report->ofType("candidate-pair")) {
    EXPECT_TRUE(pair->text("state")) << pair->id;
    nominated = nominated || (pair->text("state") == std::string("succeeded") &&
                              pair->has("nominated") && std::get<bool>(pair->members.at("nominated")));
  }
  EXPECT_TRUE(nominated) << "the pair in use is nominated and succeeded";

  const double nowMs = std::chrono::duration<double, std::milli>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
  for (const Stats* remote : report->ofType("remote-outbound-rtp")) {
    auto stamp = remote->number("remoteTimestamp");
    ASSERT_TRUE(stamp) << remote->id;
    EXPECT_NEAR(*stamp, nowMs, 60000.0) << "milliseconds of the phone's wall clock";
  }
}

}  // namespace
}  // namespace rtc::test
