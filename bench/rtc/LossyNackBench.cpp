// Video through a lossy, delaying link with and without NACK/RTX: what the
// receiver (our layer) gets over a minute. Run as root inside a namespace:
//   unshare -n sh -c 'ip link set lo up && build/bin/bench_rtc_lossy_nack [seconds] [loss%] [delayMs]'
// Rows: Chromium sending to us (we offer) and our layer sending to itself,
// H.264 and VP8, each with NACK/RTX negotiated and without.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "ChromiumCall.h"
#include "ChromiumPeer.h"
#include "LinkedPeer.h"
#include "LossyLink.h"
#include "rtc/StatsReport.h"

using namespace rtc;
using namespace rtc::test;

namespace {

struct Figures {
  double packetsReceived = 0, packetsLost = 0, nacks = 0, retransmitted = 0;
  double framesReceived = 0, framesDecoded = 0, framesDropped = 0, freezes = 0, freezeSeconds = 0;
};

Figures videoFigures(PeerConnection& pc) {
  Figures f;
  auto report = statsReport(pc);
  if (!report) return f;
  for (const Stats* s : report->ofType("inbound-rtp")) {
    if (s->text("kind") != std::string("video")) continue;
    auto n = [&](const char* name) { return s->number(name).value_or(0); };
    f.packetsReceived += n("packetsReceived");
    f.packetsLost += n("packetsLost");
    f.nacks += n("nackCount");
    f.retransmitted += n("retransmittedPacketsReceived");
    f.framesReceived += n("framesReceived");
    f.framesDecoded += n("framesDecoded");
    f.framesDropped += n("framesDropped");
    f.freezes += n("freezeCount");
    f.freezeSeconds += n("totalFreezesDuration");
  }
  return f;
}

RtpCodec codecNamed(const std::string& name) {
  RtpCodec codec;
  codec.name = name;
  codec.payloadType = name == "H264" ? 102 : 96;
  if (name == "H264") codec.parameters = {{"profile-level-id", "42e01f"}, {"packetization-mode", "1"}};
  return codec;
}

std::vector<RtpCodec> codecs(const std::string& name, bool nack) {
  std::vector<RtpCodec> list{codecNamed(name)};
  if (nack) list.push_back(RtpCodec{MediaKind::kVideo, "rtx", 90000, -1, 0, {}});
  return list;
}

void report(const char* peers, const std::string& codec, bool nack, int seconds, const Figures& f) {
  std::printf("%-8s %-4s %-7s %3ds  packets %6.0f lost %4.0f  NACKs %4.0f rtx %5.0f  frames %5.0f decoded %5.0f "
              "dropped %4.0f (%.1f %%)  freezes %3.0f (%.1f s)\n",
              peers, codec.c_str(), nack ? "NACK" : "no NACK", seconds, f.packetsReceived, f.packetsLost, f.nacks,
              f.retransmitted, f.framesReceived, f.framesDecoded, f.framesDropped,
              f.framesReceived > 0 ? 100.0 * f.framesDropped / f.framesReceived : 0.0, f.freezes, f.freezeSeconds);
  std::fflush(stdout);
}

bool runRtc(const std::string& codec, bool nack, int seconds, const LossyLink::Shape& shape) {
  LossyLink link;
  std::string error;
  if (!link.start(&error) || !link.shape("both", shape)) return false;
  auto factory = makeTestFactory("bench");
  LinkedPeer sender(*factory, &link, "a"), receiver(*factory, &link, "b");
  auto video = sender.pc->addTransceiver(MediaKind::kVideo, {Direction::kSendOnly, codecs(codec, nack)});
  VideoSourceConfig source;
  source.width = 1280;
  source.height = 720;
  source.bitrateBps = 2'500'000;
  if (!video || !sender.pc->attachVideoSource(video, source).ok() || !TestPeer::negotiate(sender, receiver) ||
      !receiver.waitConnected(15000))
    return false;
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  report("rtc", codec, nack, seconds, videoFigures(*receiver.pc));
  return true;
}

bool runChromium(const std::string& codec, bool nack, int seconds, const LossyLink::Shape& shape) {
  LossyLink link;
  std::string error;
  if (!link.start(&error) || !link.shape("both", shape)) return false;
  auto factory = makeTestFactory("bench");
  ChromiumPeer chromium;
  if (!chromium.start(ChromiumPeer::findBinary(), &error)) return false;
  bool ok = false;
  {
    ChromiumCall call(*factory, chromium, 1);
    call.setCandidateRewriter([&](const IceCandidate& c, bool page) { return link.rewrite(page ? "b" : "a", c); });
    call.setDescriptionRewriter([&](const std::string& sdp, bool page) { return link.rewriteDescription(page ? "b" : "a", sdp); });
    ChromiumCallOptions options;
    options.chromiumOffers = false;
    options.codec = codec;
    options.width = 1280;
    options.height = 720;
    options.receiveCodecs = codecs(codec, nack);
    if (call.connect(options, &error)) {
      std::this_thread::sleep_for(std::chrono::seconds(seconds));
      report("chromium", codec, nack, seconds, videoFigures(*call.pc));
      ok = true;
    } else {
      std::fprintf(stderr, "chromium %s: %s\n", codec.c_str(), error.c_str());
    }
  }
  chromium.stop();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  LossyLink::Shape shape;
  shape.lossPercent = argc > 2 ? std::atof(argv[2]) : 5;
  shape.delayMs = argc > 3 ? std::atoi(argv[3]) : 50;
  const char* only = std::getenv("BENCH_PEERS");  // "rtc" or "chromium"; both when unset
  std::printf("loss %.1f %% and %d ms each way, 1280x720\n", shape.lossPercent, shape.delayMs);
  for (const std::string codec : {"H264", "VP8"}) {
    for (bool nack : {true, false}) {
      if ((!only || std::string(only) == "chromium") && !ChromiumPeer::findBinary().empty() &&
          !runChromium(codec, nack, seconds, shape))
        std::fprintf(stderr, "chromium %s did not run\n", codec.c_str());
      if ((!only || std::string(only) == "rtc") && !runRtc(codec, nack, seconds, shape))
        std::fprintf(stderr, "rtc %s did not run\n", codec.c_str());
    }
  }
  return 0;
}
