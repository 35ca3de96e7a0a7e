/*
 * Checks how CamSendProbeCollector turns a statistics report into the small JSON object of the
 * camera-send line. Reports are built by hand from source, remote, outbound and candidate-pair
 * entries, so each test controls exactly what is present. All but the last call build directly;
 * the last goes through the callback and checks the text handed to onJson.
 */
#include <gtest/gtest.h>

#include "StatsBuilders.h"
#include "VornJson.h"
#include "stats/CamSendProbeCollector.h"

namespace {

using namespace corvane;
using namespace vornstatstest;

const rtc::Stats kSource = stats("MS", "media-source", {{"kind", s("video")}, {"framesPerSecond", d(30)},
                                                        {"frames", u(300)}, {"width", u(1280)}, {"height", u(720)}});
const rtc::Stats kRemote = stats("RI", "remote-inbound-rtp", {{"kind", s("video")}, {"packetsLost", i(-2)},
                                                              {"fractionLost", d(0.5)}, {"roundTripTime", d(0.0625)}});

TEST(CamSendProbeTest, WithoutOutboundStreamOnlySourceRemoteAndPair) {
  const Json::Value out = CamSendProbeCollector::build(report(
      {kSource, kRemote,
       stats("CP", "candidate-pair", {{"nominated", V(true)}, {"availableOutgoingBitrate", d(2.5e6)}})}));
  // Without an outbound stream its members are left out, not zeroed. The exact text also pins the
  // number forms: a negative loss stays an integer and 2.5e6 is written as 2500000.0.
  EXPECT_EQ(vornWriteCompact(out),
            R"({"aob":2500000.0,"rFrac":0.5,"rLost":-2,"rRtt":0.0625,"srcFps":30.0,"srcFrames":300,"srcH":720,"srcW":1280})");
}

TEST(CamSendProbeTest, OutboundStreamWritesEveryMemberWithDefaults) {
  // The byte count of 2^40 does not fit in 32 bits, and the audio stream's 7 bytes must not
  // replace it. Once a video stream exists, members it does not supply get defaults such as an
  // empty name or 0.
  const Json::Value out = CamSendProbeCollector::build(
      report({stats("OUT", "outbound-rtp", {{"kind", s("video")}, {"frameWidth", u(640)}, {"bytesSent", u(1ull << 40)}}),
              stats("OUT-a", "outbound-rtp", {{"kind", s("audio")}, {"bytesSent", u(7)}}),
              stats("CP", "candidate-pair", {{"nominated", V(false)}, {"availableOutgoingBitrate", d(1)}})}));
  EXPECT_EQ(out["w"].asInt(), 640);
  EXPECT_EQ(out["bytes"].asUInt64(), 1ull << 40);
  EXPECT_EQ(out["enc"], "") << "no encoder name";
  EXPECT_EQ(out["qlr"], "");
  EXPECT_EQ(out["fps"], 0.0);
  EXPECT_EQ(out.size(), 19u) << "the outbound members only";
  EXPECT_FALSE(out.isMember("aob")) << "no nominated pair";
  EXPECT_FALSE(out.isMember("srcFps"));
}

TEST(CamSendProbeTest, LastSourceWinsAndAudioSourcesAreNotTheCamera) {
  rtc::Stats second = kSource;
  second.id = "MS2";
  second.members["width"] = u(320);
  // Width comes from the second video source, 320. The audio source is last and has 0 frames, so a
  // frame count of 300 proves that it was skipped.
  const Json::Value out = CamSendProbeCollector::build(
      report({kSource, second, stats("MS3", "media-source", {{"kind", s("audio")}, {"frames", u(0)}})}));
  EXPECT_EQ(out["srcW"].asInt(), 320);
  EXPECT_EQ(out["srcFrames"].asInt(), 300);
}

TEST(CamSendProbeTest, CallbackGetsTheCompactText) {
  auto collector = std::make_shared<CamSendProbeCollector>();
  std::string text;
  collector->onJson = [&text](const std::string& json) { text = json; };
  // The handler runs within this call, so text can be checked right after it without waiting.
  collector->callback()(std::make_shared<rtc::StatsReport>(report({kRemote})));
  EXPECT_EQ(text, R"({"rFrac":0.5,"rLost":-2,"rRtt":0.0625})");
}

}  // namespace
