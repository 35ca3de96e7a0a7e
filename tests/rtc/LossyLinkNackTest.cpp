#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>

#include "ChromiumCall.h"
#include "ChromiumPeer.h"
#include "FrameCounter.h"
#include "LossyLink.h"
#include "rtc/RtpTransceiver.h"
#include "rtc/StatsReport.h"
#include "rtc/VideoReceiveStream.h"

// Video through a link that loses 5 % of the datagrams each way and delays
// each by 50 ms (round trip 100 ms): the receiver asks for what it lost and
// the sender retransmits it on the negotiated rtx payload type.
namespace rtc::test {
namespace {

using Clock = std::chrono::steady_clock;

enum class Peers { kChromiumOffers, kRtcOffersToChromium, kRtcToRtc };

struct NackCase {
  const char* name;
  Peers peers;
  const char* codec;
};

void PrintTo(const NackCase& row, std::ostream* out) { *out << row.name; }

const NackCase kCases[] = {
    {"ChromiumOffersH264", Peers::kChromiumOffers, "H264"},
    {"ChromiumOffersVp8", Peers::kChromiumOffers, "VP8"},
    {"RtcOffersH264", Peers::kRtcOffersToChromium, "H264"},
    {"RtcOffersVp8", Peers::kRtcOffersToChromium, "VP8"},
    {"RtcToRtcH264", Peers::kRtcToRtc, "H264"},
    {"RtcToRtcVp8", Peers::kRtcToRtc, "VP8"},
};

const LossyLink::Shape kLossy{5, 50, 1};

// Frames to stream through the link (about 20 s at Chromium's rate under loss).
int framesToStream() {
  const char* configured = std::getenv("RTC_NACK_FRAMES");
  return configured ? std::atoi(configured) : 500;
}

RtpCodec videoCodec(const std::string& name) {
  RtpCodec codec;
  codec.name = name;
  codec.payloadType = name == "H264" ? 102 : 96;
  if (name == "H264") codec.parameters = {{"profile-level-id", "42e01f"}, {"packetization-mode", "1"}};
  return codec;
}

RtpCodec rtx() {
  RtpCodec codec;
  codec.name = "rtx";
  return codec;
}

// Our side of an rtc/ to rtc/ call: candidates go to the partner through the link.
class LinkedPeer : public TestPeer {
 public:
  LinkedPeer(PeerConnectionFactory& factory, LossyLink& link, std::string side)
      : TestPeer(factory), link_(link), side_(std::move(side)) {}
  void onIceCandidate(const IceCandidate& candidate) override {
    auto rewritten = link_.rewrite(side_, candidate);
    if (rewritten && partner && partner->pc) partner->pc->addIceCandidate(*rewritten, nullptr);
  }

 private:
  LossyLink& link_;
  const std::string side_;
};

// What the receiving side's statistics say of the video it got.
struct Received {
  uint64_t nacksSent = 0;
  uint64_t retransmissions = 0;  // packets on the rtx SSRC (Chromium pads and probes there too)
  uint64_t packetsLost = 0;
  uint64_t framesReceived = 0;
  uint64_t framesDropped = 0;
};

Received receivedVideo(PeerConnection& pc) {
  Received out;
  auto report = statsReport(pc);
  if (!report) return out;
  for (const Stats* stats : report->ofType("inbound-rtp")) {
    if (stats->text("kind") != std::string("video")) continue;
    auto count = [&](const char* name) { return static_cast<uint64_t>(stats->number(name).value_or(0)); };
    // The media stream carries its m-line's mid; the rtx stream has none.
    if (!stats->text("mid")) {
      out.retransmissions += count("packetsReceived");
      continue;
    }
    out.nacksSent += count("nackCount");
    out.packetsLost += count("packetsLost");
    out.framesReceived += count("framesReceived");
    out.framesDropped += count("framesDropped");
  }
  return out;
}

std::string describe(const Received& r) {
  std::ostringstream text;
  text << r.nacksSent << " NACKs sent, " << r.retransmissions << " packets received on the rtx SSRC, "
       << r.packetsLost << " packets lost for good, " << r.framesDropped << " of " << r.framesReceived
       << " frames dropped";
  return text.str();
}

class LossyLinkNackTest : public ::testing::TestWithParam<NackCase> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(link.start(&error)) << error;
    ASSERT_TRUE(link.shape("both", kLossy));
    factory = makeTestFactory(GetParam().name);
    ASSERT_TRUE(factory);
  }

  // Receives until the stream has counted `frames` frames; the stream's final figures.
  Received stream(PeerConnection& receiver, int frames) {
    const auto deadline = Clock::now() + std::chrono::seconds(90);
    Received now = receivedVideo(receiver);
    while (now.framesReceived < static_cast<uint64_t>(frames) && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      now = receivedVideo(receiver);
    }
    return now;
  }

  std::string linkFigures() {
    auto toA = link.counts("a");
    auto toB = link.counts("b");
    std::ostringstream text;
    text << "the link dropped " << toA.dropped << " of " << toA.forwarded + toA.dropped << " datagrams towards a and "
         << toB.dropped << " of " << toB.forwarded + toB.dropped << " towards b";
    return text.str();
  }

  LossyLink link;
  std::unique_ptr<PeerConnectionFactory> factory;
};

TEST_P(LossyLinkNackTest, LostPacketsAreAskedForAndRetransmitted) {
  const NackCase row = GetParam();
  if (row.peers == Peers::kRtcToRtc) {
    LinkedPeer sender(*factory, link, "a"), receiver(*factory, link, "b");
    auto video = sender.pc->addTransceiver(MediaKind::kVideo, {Direction::kSendOnly, {videoCodec(row.codec), rtx()}});
    ASSERT_TRUE(video);
    ASSERT_TRUE(sender.pc->attachVideoSource(video, {}).ok());
    ASSERT_TRUE(TestPeer::negotiate(sender, receiver));
    ASSERT_TRUE(receiver.waitConnected(15000)) << linkFigures();
    auto got = receiver.waitVideoStream(10000);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->codec(), row.codec);
    const Received figures = stream(*receiver.pc, framesToStream());
    std::printf("[nack] %s: %s; %s\n", row.name, describe(figures).c_str(), linkFigures().c_str());
    EXPECT_GT(figures.nacksSent, 0u) << "the receiver sent no NACK: " << describe(figures) << "; " << linkFigures();
    EXPECT_GT(figures.retransmissions, 0u)
        << "no retransmission arrived: " << describe(figures) << "; " << linkFigures();
    return;
  }

  const std::string binary = ChromiumPeer::findBinary();
  if (binary.empty()) GTEST_SKIP() << "no chromium on PATH and no ORVO_CHROMIUM (scripts/setup installs it)";
  ChromiumPeer chromium;
  std::string error;
  ASSERT_TRUE(chromium.start(binary, &error)) << error;
  ChromiumCall call(*factory, chromium, 1);
  // We are side a, the page side b.
  call.setCandidateRewriter(
      [&](const IceCandidate& candidate, bool fromPage) { return link.rewrite(fromPage ? "b" : "a", candidate); });
  call.setDescriptionRewriter(
      [&](const std::string& sdp, bool fromPage) { return link.rewriteDescription(fromPage ? "b" : "a", sdp); });
  ChromiumCallOptions options;
  options.chromiumOffers = row.peers == Peers::kChromiumOffers;
  options.codec = row.codec;
  options.receiveCodecs = {videoCodec(row.codec), rtx()};
  ASSERT_TRUE(call.connect(options, &error)) << error << "; " << linkFigures();
  auto got = call.waitVideoStream(10000);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->codec(), row.codec);
  const Received figures = stream(*call.pc, framesToStream());
  uint64_t nacksReceived = 0, retransmitted = 0;
  for (const Json::Value& s : call.pageStats({"outbound-rtp"})) {
    if (s["kind"].asString() != "video") continue;
    nacksReceived += s["nackCount"].asUInt64();
    retransmitted += s["retransmittedPacketsSent"].asUInt64();
  }
  std::printf("[nack] %s: %s; Chromium got %llu NACKs and retransmitted %llu packets; %s\n", row.name,
              describe(figures).c_str(), static_cast<unsigned long long>(nacksReceived),
              static_cast<unsigned long long>(retransmitted), linkFigures().c_str());
  EXPECT_GT(nacksReceived, 0u) << "Chromium received no NACK: " << describe(figures) << "; " << linkFigures();
  EXPECT_GT(retransmitted, 0u) << "Chromium retransmitted nothing although it received " << nacksReceived
                               << " NACKs: " << describe(figures) << "; " << linkFigures();
}

INSTANTIATE_TEST_SUITE_P(Lossy, LossyLinkNackTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NackCase>& info) { return info.param.name; });

}  // namespace
}  // namespace rtc::test
