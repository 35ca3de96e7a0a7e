#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "ChromiumCall.h"
#include "ChromiumPeer.h"
#include "FrameCounter.h"
#include "LinkedPeer.h"
#include "LossyLink.h"
#ifdef PHONE_MEDIA_BINARY
#include "PictureCheck.h"
#endif
#include "rtc/RtpTransceiver.h"
#include "rtc/StatsReport.h"
#include "rtc/VideoReceiveStream.h"

// Video through a link that loses 5 % of the datagrams each way and delays
// each by 50 ms (round trip 100 ms): the receiver asks for what it lost and
// the sender retransmits it on the negotiated rtx payload type.
namespace rtc::test {
namespace {

using Clock = std::chrono::steady_clock;

enum class Peers { kChromiumOffers, kRtcOffersToChromium, kRtcToRtc, kPhoneMediaOffers };

struct NackCase {
  const char* name;
  Peers peers;
  const char* codec;
  bool rtx = true;  // false: the offer's codec list holds no rtx, retransmissions come on the media stream
};

void PrintTo(const NackCase& row, std::ostream* out) { *out << row.name; }

const NackCase kCases[] = {
    {"ChromiumOffersH264", Peers::kChromiumOffers, "H264"},
    {"ChromiumOffersVp8", Peers::kChromiumOffers, "VP8"},
    // Chromium resends on its media SSRC, where it also pads its probes.
    {"ChromiumOffersH264WithoutRtx", Peers::kChromiumOffers, "H264", false},
    {"ChromiumOffersVp8WithoutRtx", Peers::kChromiumOffers, "VP8", false},
    {"RtcOffersH264", Peers::kRtcOffersToChromium, "H264"},
    {"RtcOffersVp8", Peers::kRtcOffersToChromium, "VP8"},
    {"RtcToRtcH264", Peers::kRtcToRtc, "H264"},
    {"RtcToRtcVp8", Peers::kRtcToRtc, "VP8"},
    {"RtcToRtcH264WithoutRtx", Peers::kRtcToRtc, "H264", false},
    {"RtcToRtcVp8WithoutRtx", Peers::kRtcToRtc, "VP8", false},
    // The emulator's phone (webrtcbin of its own) offers its H.264 picture.
    {"PhoneMediaOffersH264", Peers::kPhoneMediaOffers, "H264"},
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

// Our side of a call with phone-media (side b of the link, we side a).
class LinkedPhonePeer : public TestPeer {
 public:
  LinkedPhonePeer(PeerConnectionFactory& factory, LossyLink& link, JsonLineProcess& phone)
      : TestPeer(factory), link_(link), phone_(phone) {}
  void onIceCandidate(const IceCandidate& candidate) override {
    auto rewritten = link_.rewrite("a", candidate);
    if (!rewritten) return;
    Json::Value command;
    command["cmd"] = "candidate";
    command["mlineIndex"] = rewritten->mlineIndex;
    command["candidate"] = rewritten->candidate;
    phone_.command(command);
  }
  // The phone's events, on its reader thread: its candidates reach us through the link.
  void onPhoneEvent(const Json::Value& event) {
    if (event.get("event", "").asString() != "candidate" || !pc) return;
    IceCandidate candidate;
    candidate.mid = event.get("mid", "").asString();
    candidate.mlineIndex = event.get("mlineIndex", 0).asInt();
    candidate.candidate = event.get("candidate", "").asString();
    if (auto rewritten = link_.rewrite("b", candidate)) pc->addIceCandidate(*rewritten, nullptr);
  }
  // The phone offers, we answer; false when a step fails.
  bool answerThePhone() {
    Json::Value command, offer;
    command["cmd"] = "offer";
    if (!phone_.command(command) || !phone_.waitEvent("sdp", &offer)) return false;
    SessionDescription answer;
    if (!applyDescription(*pc, false, {SdpType::kOffer, link_.rewriteDescription("b", offer["sdp"].asString())}) ||
        !createDescription(*pc, false, &answer) || !applyDescription(*pc, true, answer))
      return false;
    Json::Value remote;
    remote["cmd"] = "remote";
    remote["type"] = "answer";
    remote["sdp"] = link_.rewriteDescription("a", answer.sdp);
    return phone_.command(remote);
  }

 private:
  LossyLink& link_;
  JsonLineProcess& phone_;
};

// What the receiving side's statistics say of the video it got.
struct Received {
  uint64_t nacksSent = 0;
  uint64_t retransmissions = 0;  // retransmitted packets received (Chromium pads and probes on the rtx SSRC too)
  uint64_t packetsLost = 0;
  uint64_t packetsReceived = 0;
  uint64_t framesReceived = 0;
  uint64_t framesDropped = 0;
  uint64_t framesDecoded = 0;
  int streams = 0;  // inbound video objects: the rtx SSRC is no stream of its own
};

Received receivedVideo(PeerConnection& pc) {
  Received out;
  auto report = statsReport(pc);
  if (!report) return out;
  for (const Stats* stats : report->ofType("inbound-rtp")) {
    if (stats->text("kind") != std::string("video")) continue;
    auto count = [&](const char* name) { return static_cast<uint64_t>(stats->number(name).value_or(0)); };
    ++out.streams;
    out.retransmissions += count("retransmittedPacketsReceived");
    out.nacksSent += count("nackCount");
    out.packetsLost += count("packetsLost");
    out.packetsReceived += count("packetsReceived");
    out.framesReceived += count("framesReceived");
    out.framesDropped += count("framesDropped");
    out.framesDecoded += count("framesDecoded");
  }
  return out;
}

std::string describe(const Received& r) {
  std::ostringstream text;
  text << r.nacksSent << " NACKs sent, " << r.retransmissions << " retransmissions received of "
       << r.packetsReceived << " packets, " << r.packetsLost << " packets lost for good, " << r.framesDropped
       << " of " << r.framesReceived << " frames dropped, " << r.framesDecoded << " decoded, in " << r.streams << " inbound video stream(s)";
  return text.str();
}

// The payload types a description maps to this codec ("a=rtpmap:<pt> H264/90000").
std::vector<int> payloadTypesOf(const std::string& sdp, const std::string& codec) {
  std::vector<int> types;
  std::istringstream lines(sdp);
  for (std::string line; std::getline(lines, line);) {
    int pt = 0;
    char name[32] = {};
    if (std::sscanf(line.c_str(), "a=rtpmap:%d %31[^/]", &pt, name) == 2 && codec == name) types.push_back(pt);
  }
  return types;
}

class LossyLinkNackTest : public ::testing::TestWithParam<NackCase> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(link.start(&error)) << error;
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

  // The loss starts once the peers are connected: what is tested is the
  // media's recovery. The handshake's own (GStreamer's DTLS fragments each
  // flight into 256-byte datagrams, and a flight lost four times running
  // takes 1 + 2 + 4 + 8 s to come through) is another matter.
  void startTheLoss() { ASSERT_TRUE(link.shape("both", kLossy)); }
  void stopTheLoss() { ASSERT_TRUE(link.shape("both", {})); }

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
    LinkedPeer sender(*factory, &link, "a"), receiver(*factory, &link, "b");
    std::vector<RtpCodec> codecs{videoCodec(row.codec)};
    if (row.rtx) codecs.push_back(rtx());
    auto video = sender.pc->addTransceiver(MediaKind::kVideo, {Direction::kSendOnly, codecs});
    ASSERT_TRUE(video);
    ASSERT_TRUE(sender.pc->attachVideoSource(video, {}).ok());
    ASSERT_TRUE(TestPeer::negotiate(sender, receiver));
    ASSERT_TRUE(receiver.waitConnected(15000)) << linkFigures();
    startTheLoss();
    auto got = receiver.waitVideoStream(10000);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->codec(), row.codec);
    const Received figures = stream(*receiver.pc, framesToStream());
    std::printf("[nack] %s: %s; %s\n", row.name, describe(figures).c_str(), linkFigures().c_str());
    EXPECT_GT(figures.nacksSent, 0u) << "the receiver sent no NACK: " << describe(figures) << "; " << linkFigures();
    // Without rtx a retransmission is told from its original by no one.
    if (row.rtx) {
      EXPECT_GT(figures.retransmissions, 0u)
          << "no retransmission arrived: " << describe(figures) << "; " << linkFigures();
    }
    // What came back is no longer lost: most of what the link dropped towards the receiver.
    const uint64_t droppedToReceiver = link.counts("b").dropped;
    EXPECT_LT(figures.packetsLost * 3, droppedToReceiver)
        << "retransmissions did not make up for the loss: " << describe(figures) << "; " << linkFigures();
    EXPECT_EQ(figures.streams, 1) << describe(figures);
    return;
  }

  if (row.peers == Peers::kPhoneMediaOffers) {
#ifndef PHONE_MEDIA_BINARY
    GTEST_SKIP() << "phone-media is not built";
#else
    JsonLineProcess phone;
    auto peer = std::make_unique<LinkedPhonePeer>(*factory, link, phone);
    LinkedPhonePeer* target = peer.get();
    ASSERT_TRUE(phone.start(PHONE_MEDIA_BINARY,
                            {"--pad-code", "PM-LOSSY", "--width", "640", "--height", "480", "--capture-stamp"},
                            [target](const Json::Value& event) { target->onPhoneEvent(event); }));
    ASSERT_TRUE(phone.waitEvent("ready", nullptr)) << "phone-media did not start";
    ASSERT_TRUE(peer->answerThePhone());
    ASSERT_TRUE(peer->waitConnected(15000)) << linkFigures();
    startTheLoss();
    auto got = peer->waitVideoStream(10000);
    ASSERT_TRUE(got);
    // What reaches the sinks through the loss is the phone's whole picture.
    PictureCheck pictures("PM-LOSSY");
    got->addOrUpdateSink(&pictures);
    const Received figures = stream(*peer->pc, framesToStream());
    got->removeSink(&pictures);
    std::printf("[nack] %s: %s; %s\n", row.name, describe(figures).c_str(), linkFigures().c_str());
    const PictureCheck::Counts shown = pictures.counts();
    EXPECT_GT(shown.pictures, 0) << "no picture came through the link";
    EXPECT_LE(shown.badStamps * 100, shown.pictures)
        << shown.badStamps << " of " << shown.pictures << " pictures shown had an unreadable stamp";
    EXPECT_LE(shown.badReferences * 100, shown.pictures)
        << shown.badReferences << " of " << shown.pictures << " pictures shown had a damaged reference column";
    EXPECT_EQ(shown.otherPhones, 0) << shown.otherPhones << " pictures carried another phone's identity";
    EXPECT_GT(figures.nacksSent, 0u) << "we sent the phone no NACK: " << describe(figures) << "; " << linkFigures();
    EXPECT_GT(figures.retransmissions, 0u)
        << "the phone retransmitted nothing: " << describe(figures) << "; " << linkFigures();
    EXPECT_EQ(figures.streams, 1) << describe(figures);
    // The phone's reader feeds the peer: it stops first.
    phone.stop();
    return;
#endif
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
  options.rtx = row.rtx;
  options.receiveCodecs = {videoCodec(row.codec)};
  if (row.rtx) options.receiveCodecs.push_back(rtx());
  ASSERT_TRUE(call.connect(options, &error)) << error << "; " << linkFigures();
  startTheLoss();
  auto got = call.waitVideoStream(10000);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->codec(), row.codec);
  const Received figures = stream(*call.pc, framesToStream());
  uint64_t nacksReceived = 0, retransmitted = 0;
  bool rtxStream = false;
  for (const Json::Value& s : call.pageStats({"outbound-rtp"})) {
    if (s["kind"].asString() != "video") continue;
    nacksReceived += s["nackCount"].asUInt64();
    retransmitted += s["retransmittedPacketsSent"].asUInt64();
    rtxStream = rtxStream || s.isMember("rtxSsrc");
  }
  std::printf("[nack] %s: %s; Chromium got %llu NACKs and retransmitted %llu packets; %s\n", row.name,
              describe(figures).c_str(), static_cast<unsigned long long>(nacksReceived),
              static_cast<unsigned long long>(retransmitted), linkFigures().c_str());
  EXPECT_GT(nacksReceived, 0u) << "Chromium received no NACK: " << describe(figures) << "; " << linkFigures();
  EXPECT_GT(retransmitted, 0u) << "Chromium retransmitted nothing although it received " << nacksReceived
                               << " NACKs: " << describe(figures) << "; " << linkFigures();
  EXPECT_GT(figures.nacksSent, 0u) << describe(figures);
  EXPECT_EQ(figures.streams, 1) << describe(figures);
  if (!row.rtx) {
    EXPECT_FALSE(rtxStream) << "Chromium sends an rtx stream that was not negotiated";
    EXPECT_EQ(figures.retransmissions, 0u) << "retransmissions counted without rtx: " << describe(figures);
    // What the link dropped of the video towards us: media, which comes
    // back on the media SSRC when asked for, and padding, which never does.
    const LossyLink::Counts toUs = link.counts("a");
    uint64_t droppedMedia = 0, droppedPadding = 0;
    for (int pt : payloadTypesOf(call.pc->remoteDescription()->sdp, row.codec)) {
      droppedMedia += toUs.droppedMedia.count(pt) ? toUs.droppedMedia.at(pt) : 0;
      droppedPadding += toUs.droppedPadding.count(pt) ? toUs.droppedPadding.at(pt) : 0;
    }
    const uint64_t mediaLost = figures.packetsLost - std::min(figures.packetsLost, droppedPadding);
    std::printf("[nack] %s: the link dropped %llu media and %llu padding packets of the video towards us\n",
                row.name, static_cast<unsigned long long>(droppedMedia),
                static_cast<unsigned long long>(droppedPadding));
    EXPECT_GT(droppedMedia, 0u) << "the link dropped no media packet: " << linkFigures();
    EXPECT_LT(mediaLost * 3, droppedMedia)
        << "of the " << droppedMedia << " media packets the link dropped towards us, " << mediaLost
        << " stayed lost (besides " << droppedPadding << " of padding): " << describe(figures);
    // Padding lost between pictures damages none: what is dropped is what
    // lost media packets for good, a few percent of the pictures.
    EXPECT_LE(figures.framesDropped * 10, figures.framesReceived)
        << "more than a tenth of the pictures were dropped: " << describe(figures) << "; the link dropped "
        << droppedMedia << " media and " << droppedPadding << " padding packets towards us";
    return;
  }
  EXPECT_GT(figures.retransmissions, 0u) << describe(figures);
  // Chromium also pads and probes on its rtx SSRC: none of that is a retransmission.
  EXPECT_LE(figures.retransmissions, retransmitted)
      << "more retransmissions counted than Chromium sent: " << describe(figures);
  EXPECT_LE(figures.retransmissions, figures.packetsReceived) << "retransmissions are packets received: "
                                                               << describe(figures);
}

INSTANTIATE_TEST_SUITE_P(Lossy, LossyLinkNackTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NackCase>& info) { return info.param.name; });

// The same link, one Chromium, two calls in turn: we offer with RTX, then
// without, where Chromium resends on the media stream.
class LossyLinkFrameDropTest : public LossyLinkNackTest {
 protected:
  bool receiveFromChromium(ChromiumPeer& chromium, int id, bool nack, Received* figures, std::string* error) {
    ChromiumCall call(*factory, chromium, id);
    call.setCandidateRewriter(
        [&](const IceCandidate& candidate, bool fromPage) { return link.rewrite(fromPage ? "b" : "a", candidate); });
    call.setDescriptionRewriter(
        [&](const std::string& sdp, bool fromPage) { return link.rewriteDescription(fromPage ? "b" : "a", sdp); });
    ChromiumCallOptions options;
    options.chromiumOffers = false;
    options.codec = GetParam().codec;
    options.receiveCodecs = {videoCodec(GetParam().codec)};
    if (nack) options.receiveCodecs.push_back(rtx());
    if (!call.connect(options, error)) return false;
    startTheLoss();
    const bool streamed = call.waitVideoStream(10000) != nullptr;
    if (streamed) *figures = stream(*call.pc, framesToStream());
    // The next call connects over a clean link too.
    stopTheLoss();
    return streamed;
  }
};

TEST_P(LossyLinkFrameDropTest, LostPacketsAreMadeUpWithAndWithoutRtx) {
  const std::string binary = ChromiumPeer::findBinary();
  if (binary.empty()) GTEST_SKIP() << "no chromium on PATH and no ORVO_CHROMIUM (scripts/setup installs it)";
  ChromiumPeer chromium;
  std::string error;
  ASSERT_TRUE(chromium.start(binary, &error)) << error;
  Received with, without;
  ASSERT_TRUE(receiveFromChromium(chromium, 1, true, &with, &error)) << error;
  ASSERT_TRUE(receiveFromChromium(chromium, 2, false, &without, &error)) << error;
  std::printf("[nack] %s with NACK: %s; without: %s\n", GetParam().name, describe(with).c_str(),
              describe(without).c_str());
  ASSERT_GT(with.framesReceived, 0u);
  ASSERT_GT(without.framesReceived, 0u);
  // 5 % of the packets are lost on the way; both ask for them, and with rtx
  // what is asked for comes back.
  EXPECT_GT(with.nacksSent, 0u) << "with rtx nothing was asked for: " << describe(with);
  EXPECT_GT(without.nacksSent, 0u) << "without rtx nothing was asked for: " << describe(without);
  EXPECT_LT(with.packetsLost * 50, with.packetsReceived)
      << "with rtx more than 2 % of the packets stayed lost, of " << with.packetsReceived << " received: "
      << describe(with);
}

const NackCase kDropCases[] = {
    {"RtcOffersH264", Peers::kRtcOffersToChromium, "H264"},
    {"RtcOffersVp8", Peers::kRtcOffersToChromium, "VP8"},
};

INSTANTIATE_TEST_SUITE_P(Lossy, LossyLinkFrameDropTest, ::testing::ValuesIn(kDropCases),
                         [](const ::testing::TestParamInfo<NackCase>& info) { return info.param.name; });

}  // namespace
}  // namespace rtc::test
