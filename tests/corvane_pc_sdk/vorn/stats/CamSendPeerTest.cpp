#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "SentPicture.h"
#include "VornJson.h"
#include "stats/CamSendProbeCollector.h"

// The camera-send line's figures from a real sender: a test picture of known
// size and rate over a loopback connection, against what the source made
// and what the receiver got.
namespace {

using namespace corvane;
using rtc::test::SentPicture;
using Clock = SentPicture::Clock;

// The object the line carries for the sender's statistics now (null when none came).
Json::Value lineOf(rtc::PeerConnection& pc) {
  auto text = std::make_shared<std::promise<std::string>>();
  auto collector = std::make_shared<CamSendProbeCollector>();
  collector->onJson = [text](const std::string& json) { text->set_value(json); };
  pc.getStats(collector->callback());
  auto done = text->get_future();
  Json::Value line;
  if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) parseJson(done.get(), line);
  return line;
}

// The line's member, once it passes the condition (else its last value).
template <class F>
double waitMember(rtc::PeerConnection& pc, const char* key, F condition) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(SentPicture::kPatienceMs);
  double value = -1;
  while (Clock::now() < deadline) {
    const Json::Value line = lineOf(pc);
    value = line.isMember(key) ? line[key].asDouble() : -1;
    if (condition(value)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return value;
}

TEST(CamSendPeerTest, LineShowsWhatTheSourceMadeTheEncoderDidAndTheReceiverAsked) {
  SentPicture call("H264", "x264enc");
  ASSERT_TRUE(call.ready()) << "no video reached the receiver";
  ASSERT_TRUE(call.frames.waitFrames(3 * SentPicture::kFps, SentPicture::kPatienceMs)) << "three seconds of pictures";

  const Json::Value streaming = lineOf(*call.sender.pc);
  const double made = static_cast<double>(call.sourceMade());
  ASSERT_TRUE(streaming.isObject()) << "no line";
  EXPECT_EQ(streaming["srcW"].asInt(), SentPicture::kWidth) << vornWriteCompact(streaming);
  EXPECT_EQ(streaming["srcH"].asInt(), SentPicture::kHeight);
  EXPECT_NEAR(streaming["srcFps"].asDouble(), SentPicture::kFps, 3);
  EXPECT_LE(streaming["srcFrames"].asDouble(), made) << "the source made " << made;
  EXPECT_GE(streaming["srcFrames"].asDouble(), made - 2) << "the source made " << made;
  EXPECT_EQ(streaming["w"].asInt(), SentPicture::kWidth);
  EXPECT_EQ(streaming["h"].asInt(), SentPicture::kHeight);
  EXPECT_GT(streaming["fps"].asDouble(), 0);
  EXPECT_EQ(streaming["enc"], "x264enc");
  EXPECT_EQ(streaming["qlr"], "none");
  EXPECT_EQ(streaming["qlrChanges"].asInt(), 0);
  EXPECT_EQ(streaming["targetBps"].asDouble(), 1'000'000);

  // The receiver asks for key frames, once each way.
  for (const auto& [fullIntra, key] : {std::pair{false, "pli"}, std::pair{true, "fir"}}) {
    const double before = lineOf(*call.sender.pc)[key].asDouble();
    ASSERT_TRUE(call.askForKeyFrame(fullIntra));
    EXPECT_GE(waitMember(*call.sender.pc, key, [&](double v) { return v > before; }), before + 1) << key;
  }

  const auto settled = call.stopAndSettle();
  const Json::Value line = lineOf(*call.sender.pc);
  ASSERT_TRUE(settled.received && line.isObject());
  const rtc::Stats* inbound = rtc::test::only(*settled.received, "inbound-rtp");
  const double got = rtc::test::member(inbound, "framesReceived");
  EXPECT_NEAR(line["sent"].asDouble(), static_cast<double>(call.framesHandedOver()), 2)
      << "frames that went into webrtcbin; " << vornWriteCompact(line);
  // The receiver takes the parameter sets the payloader sends on their own before each of the two
  // asked-for key frames as units of their own; the sender rightly counts them as no frame.
  EXPECT_LE(got, line["sent"].asDouble() + 2) << "frames the receiver got";
  EXPECT_NEAR(line["encoded"].asDouble(), line["sent"].asDouble(), 2);
  EXPECT_LE(line["sent"].asDouble(), line["encoded"].asDouble()) << "parameter sets sent on their own are no frame";
  EXPECT_NEAR(line["keys"].asDouble(), rtc::test::member(inbound, "keyFramesDecoded"), 1) << "key frames decoded";
  EXPECT_GE(line["keys"].asDouble(), 3) << "the first and the two asked for";
  EXPECT_LE(line["huge"].asDouble(), line["encoded"].asDouble());
  const double elapsed = std::chrono::duration<double>(Clock::now() - call.attachedAt).count();
  EXPECT_GT(line["encTime"].asDouble(), 0);
  EXPECT_LT(line["encTime"].asDouble(), elapsed);
  EXPECT_EQ(line["fps"].asDouble(), 0) << "nothing encoded in the last second";
  std::fprintf(stderr, "[cam send] %s\n", vornWriteCompact(line).c_str());
}

}  // namespace
