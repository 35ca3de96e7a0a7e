// Video through a lossy, delaying link with and without RTX (generic NACK
// in both): what the receiver (our layer) shows and counts. Run as root inside a namespace:
//   unshare -n sh -c 'ip link set lo up && build/bin/bench_rtc_lossy_nack [seconds] [loss%] [delayMs]'
// Rows: Chromium sending to us as the offerer and as the answerer, and our
// layer sending to itself; H.264 and VP8, each with RTX and without.
// BENCH_PEERS picks rows: "chromium-offers", "chromium-answers" or "rtc";
// BENCH_CODEC "H264" or "VP8"; BENCH_RTX "1" or "0".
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
#include "ShownPictures.h"
#include "rtc/StatsReport.h"
#include "rtc/VideoReceiveStream.h"

using namespace rtc;
using namespace rtc::test;

namespace {

// The totals of one output row, gathered from both ends of the call. They start at zero and the
// add functions only add, so several video streams in one report are summed.
struct Figures {
  double packetsReceived = 0, packetsLost = 0, nacks = 0, retransmitted = 0;
  double framesReceived = 0, framesDecoded = 0, framesDropped = 0, freezes = 0, freezeSeconds = 0;
  // The sender's side: key frames asked of it, NACKs it got, packets it sent again.
  double keyFrameRequests = 0, nacksAtSender = 0, resentBySender = 0;
  ShownPictures::Counts shown;
};

// Takes the receiver's side from its inbound video entries. Without a report the figures stay as
// they are, and a counter the report lacks adds 0, so a zero in the output can also mean "not
// reported".
void addReceived(PeerConnection& pc, Figures& f) {
  auto report = statsReport(pc);
  if (!report) return;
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
}

void addSent(PeerConnection& pc, Figures& f) {
  auto report = statsReport(pc);
  if (!report) return;
  for (const Stats* s : report->ofType("outbound-rtp")) {
    if (s->text("kind") != std::string("video")) continue;
    auto n = [&](const char* name) { return s->number(name).value_or(0); };
    // PLI and FIR are two RTCP ways to ask for a key frame, so their sum is the number of
    // requests.
    f.keyFrameRequests += n("pliCount") + n("firCount");
    f.nacksAtSender += n("nackCount");
    f.resentBySender += n("retransmittedPacketsSent");
  }
}

// The same three figures for a browser that sends, read from the page's JSON stats. A missing
// member is a JSON null, which reads as 0 here.
void addSent(ChromiumCall& call, Figures& f) {
  for (const Json::Value& s : call.pageStats({"outbound-rtp"})) {
    if (s["kind"].asString() != "video") continue;
    f.keyFrameRequests += s["pliCount"].asDouble() + s["firCount"].asDouble();
    f.nacksAtSender += s["nackCount"].asDouble();
    f.resentBySender += s["retransmittedPacketsSent"].asDouble();
  }
}

RtpCodec codecNamed(const std::string& name) {
  RtpCodec codec;
  codec.name = name;
  codec.payloadType = name == "H264" ? 102 : 96;
  // Constrained baseline at level 3.1, whose limit is 1280x720 at 30 pictures/s, the format these
  // runs send.
  if (name == "H264") codec.parameters = {{"profile-level-id", "42e01f"}, {"packetization-mode", "1"}};
  return codec;
}

// The media codec comes first, with rtx behind it if asked for. Both runners build their lists
// here, so their rows differ in the peers and not in the codec setup.
std::vector<RtpCodec> codecs(const std::string& name, bool rtx) {
  std::vector<RtpCodec> list{codecNamed(name)};
  if (rtx) list.push_back(RtpCodec{MediaKind::kVideo, "rtx", 90000, -1, 0, {}});
  return list;
}

// Shows the stream to a sink for `seconds`, from the stream's first sight on.
ShownPictures::Counts watch(VideoReceiveStream& stream, int seconds) {
  ShownPictures shown;
  stream.addOrUpdateSink(&shown);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  // The sink is a local of this function, so it must be detached before it goes out of scope.
  stream.removeSink(&shown);
  return shown.counts();
}

// Prints one row. The shown rate is pictures over the watched seconds: 1140 in 40 s gives 28.5/s.
// "unaccounted" is what remains of the received frames after the decoded and dropped ones: 1200
// received, 1190 decoded and 6 dropped leave 4.
void report(const char* peers, const std::string& codec, bool rtx, int seconds, const Figures& f) {
  std::printf("%-16s %-4s %-6s %3ds  shown %5.1f/s gap %5.0f ms  PLI/FIR %3.0f  packets %6.0f lost %4.0f  "
              "NACKs %4.0f (sender got %4.0f, resent %5.0f) rtx in %5.0f  frames %5.0f decoded %5.0f dropped %4.0f "
              "unaccounted %3.0f  freezes %3.0f (%.1f s)\n",
              peers, codec.c_str(), rtx ? "rtx" : "no rtx", seconds, f.shown.pictures / double(seconds),
              f.shown.longestGapMs, f.keyFrameRequests, f.packetsReceived, f.packetsLost, f.nacks, f.nacksAtSender,
              f.resentBySender, f.retransmitted, f.framesReceived, f.framesDecoded, f.framesDropped,
              f.framesReceived - f.framesDecoded - f.framesDropped, f.freezes, f.freezeSeconds);
  // A row takes many seconds to measure, so it is pushed out at once even when stdout is a pipe or
  // a file.
  std::fflush(stdout);
}

bool runRtc(const std::string& codec, bool rtx, int seconds, const LossyLink::Shape& shape) {
  // Declared before the peers, which are given its address, so that it is destroyed after them.
  LossyLink link;
  std::string error;
  if (!link.start(&error) || !link.shape("both", shape)) return false;
  auto factory = makeTestFactory("bench");
  LinkedPeer sender(*factory, &link, "a"), receiver(*factory, &link, "b");
  auto video = sender.pc->addTransceiver(MediaKind::kVideo, {Direction::kSendOnly, codecs(codec, rtx)});
  VideoSourceConfig source;
  source.width = 1280;
  source.height = 720;
  source.bitrateBps = 2'500'000;
  if (!video || !sender.pc->attachVideoSource(video, source).ok() || !TestPeer::negotiate(sender, receiver) ||
      !receiver.waitConnected(15000))
    return false;
  auto stream = receiver.waitVideoStream(10000);
  if (!stream) return false;
  Figures f;
  f.shown = watch(*stream, seconds);
  // Stats are read while both peers are still up. Their counters run from the start of the stream,
  // whereas the shown counts cover only the watched seconds.
  addReceived(*receiver.pc, f);
  addSent(*sender.pc, f);
  report("rtc", codec, rtx, seconds, f);
  return true;
}

bool runChromium(bool chromiumOffers, const std::string& codec, bool rtx, int seconds,
                 const LossyLink::Shape& shape) {
  LossyLink link;
  std::string error;
  if (!link.start(&error) || !link.shape("both", shape)) return false;
  auto factory = makeTestFactory("bench");
  ChromiumPeer chromium;
  if (!chromium.start(ChromiumPeer::findBinary(), &error)) return false;
  bool ok = false;
  {
    // The inner block ends the call before chromium.stop(), because the call works through that
    // browser.
    ChromiumCall call(*factory, chromium, 1);
    // Both rewriters must map the page to "b" and our side to "a" alike; otherwise a candidate
    // sent on its own and one inside a description would lead to different ends of the link.
    call.setCandidateRewriter([&](const IceCandidate& c, bool page) { return link.rewrite(page ? "b" : "a", c); });
    call.setDescriptionRewriter([&](const std::string& sdp, bool page) { return link.rewriteDescription(page ? "b" : "a", sdp); });
    ChromiumCallOptions options;
    options.chromiumOffers = chromiumOffers;
    options.codec = codec;
    options.rtx = rtx;
    options.width = 1280;
    options.height = 720;
    options.receiveCodecs = codecs(codec, rtx);
    std::shared_ptr<VideoReceiveStream> stream;
    if (call.connect(options, &error) && (stream = call.waitVideoStream(10000))) {
      Figures f;
      f.shown = watch(*stream, seconds);
      addReceived(*call.pc, f);
      addSent(call, f);
      report(chromiumOffers ? "chromium-offers" : "chromium-answers", codec, rtx, seconds, f);
      ok = true;
    } else {
      std::fprintf(stderr, "chromium %s: %s\n", codec.c_str(), error.c_str());
    }
  }
  chromium.stop();
  return ok;
}

}  // namespace

// Runs every chosen combination, each with a fresh link and fresh peers. With a browser and no
// filters that is 2 codecs x 2 RTX settings x 3 peer pairs = 12 rows, or 8 minutes of watching at
// the default 40 s. A failed row is named on stderr and the loop goes on; the exit code is 0
// either way.
int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 40;
  LossyLink::Shape shape;
  shape.lossPercent = argc > 2 ? std::atof(argv[2]) : 5;
  // The delay counts in each direction, so at 50 ms a resent packet arrives 100 ms or more after
  // the receiver asks for it.
  shape.delayMs = argc > 3 ? std::atoi(argv[3]) : 50;
  const char* only = std::getenv("BENCH_PEERS");
  auto wanted = [&](const char* peers) { return !only || std::string(only) == peers; };
  // An unset variable lets every value through; a set one must match exactly, so "h264" picks no
  // codec.
  auto chosen = [](const char* variable, const std::string& value) {
    const char* pick = std::getenv(variable);
    return !pick || value == pick;
  };
  // Looked up once, so that without a browser the Chromium rows are skipped quietly rather than
  // reported as failures.
  const bool chromium = !ChromiumPeer::findBinary().empty();
  std::printf("loss %.1f %% and %d ms each way, 1280x720 at 30 pictures/s\n", shape.lossPercent, shape.delayMs);
  for (const std::string codec : {"H264", "VP8"}) {
    for (bool rtx : {true, false}) {
      if (!chosen("BENCH_CODEC", codec) || !chosen("BENCH_RTX", rtx ? "1" : "0")) continue;
      for (bool offers : {true, false}) {
        if (chromium && wanted(offers ? "chromium-offers" : "chromium-answers") &&
            !runChromium(offers, codec, rtx, seconds, shape))
          std::fprintf(stderr, "chromium %s did not run\n", codec.c_str());
      }
      if (wanted("rtc") && !runRtc(codec, rtx, seconds, shape))
        std::fprintf(stderr, "rtc %s did not run\n", codec.c_str());
    }
  }
  return 0;
}
