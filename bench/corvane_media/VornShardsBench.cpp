// 64 Vorn-shard connections (four per shard) receive a test picture each
// through VideoSinkWebrtc into an ARGB render sink for a while, then close;
// five cycles. Prints threads and resident memory after each cycle against the
// baseline taken with the engine up and no connection.
//   bench_vorn_shards [seconds per cycle = 30] [cycles = 5] [connections = 64]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "ProcessFigures.h"
#include "TestPeer.h"
#include "core/media/VideoSinkWebrtc.h"
#include "core/media/WebrtcEngine.h"
#include "rtc/VideoReceiveStream.h"

using namespace corvane;
using rtc::test::TestPeer;

namespace {

class NullRenderSink : public VideoRenderSink {
 public:
  // Frames may arrive on another thread than the one that reads the total, hence the atomic
  // counter.
  void onFrame(std::shared_ptr<VideoFrame>&) override { ++frames; }
  std::atomic<uint64_t> frames{0};
};

// One sender and receiver pair with its sink chain: stream to `sink`, `sink` to `render`. Legs are
// held by pointer, so the addresses handed to the stream and the sink stay valid while the vector
// grows.
struct Leg {
  std::unique_ptr<TestPeer> sender, receiver;
  std::shared_ptr<rtc::VideoReceiveStream> stream;
  VideoSinkWebrtc sink;
  NullRenderSink render;
};

// Polls until a transceiver has a video receive stream: 1000 tries of 10 ms, so about 10 s before
// it gives up with null.
std::shared_ptr<rtc::VideoReceiveStream> waitStream(TestPeer& peer) {
  for (int i = 0; i < 1000; ++i) {
    for (const auto& transceiver : peer.tracks())
      if (auto stream = transceiver->videoReceiveStream()) return stream;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  const int cycles = argc > 2 ? std::atoi(argv[2]) : 5;
  const int count = argc > 3 ? std::atoi(argv[3]) : 64;
  setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
  WebrtcEngine* engine = WebrtcEngine::getInstance();
  auto senders = rtc::test::makeTestFactory("bench-sender");
  if (!senders) return 1;
  // Taken after the engine and the sender factory exist, so their own threads and memory do not
  // count as growth in the cycles.
  const ProcessFigures baseline = ProcessFigures::now();
  std::printf("baseline: threads=%d rss=%ld kB\n", baseline.threads, baseline.rssKb);
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    auto started = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<Leg>> legs;
    int negotiated = 0;
    for (int i = 0; i < count; ++i) {
      auto leg = std::make_unique<Leg>();
      leg->sender = std::make_unique<TestPeer>(*senders);
      leg->receiver = std::make_unique<TestPeer>(*senders);
      // The test peer comes with a connection from the sender factory; it is closed and replaced
      // by one from the engine, with the peer still acting as observer. The index modulo
      // kShardCount deals the legs out to the shards in turn.
      leg->receiver->pc->close();
      leg->receiver->pc = engine->createVornPeerConnection({}, leg->receiver.get(), i % WebrtcEngine::kShardCount);
      rtc::RtpCodec vp8;
      vp8.name = "VP8";
      vp8.payloadType = 96;
      auto video = leg->sender->pc->addTransceiver(rtc::MediaKind::kVideo, {rtc::Direction::kSendOnly, {vp8}});
      rtc::VideoSourceConfig source;
      source.width = 160;
      source.height = 120;
      source.fps = 15;
      source.bitrateBps = 200'000;
      // Negotiation is tried only when both connections and the video source are in place. A leg
      // that fails is kept but not counted, and later costs the full wait in waitStream().
      if (leg->receiver->pc && video && leg->sender->pc->attachVideoSource(video, source).ok() &&
          TestPeer::negotiate(*leg->sender, *leg->receiver))
        ++negotiated;
      legs.push_back(std::move(leg));
    }
    for (auto& leg : legs) {
      leg->stream = waitStream(*leg->receiver);
      leg->sink.setVideoRenderSink(&leg->render);
      if (leg->stream) leg->stream->addOrUpdateSink(&leg->sink);
    }
    // Setup time covers negotiation of all legs as well as the wait for their streams.
    const double setupS = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const ProcessFigures streaming = ProcessFigures::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    uint64_t frames = 0;
    int streamingLegs = 0;
    for (auto& leg : legs) {
      // The sink is detached before the leg's counter is read and before anything is closed.
      if (leg->stream) leg->stream->removeSink(&leg->sink);
      frames += leg->render.frames;
      streamingLegs += leg->render.frames > 0;
    }
    for (auto& leg : legs) {
      leg->sender->pc->close();
      if (leg->receiver->pc) leg->receiver->pc->close();
    }
    legs.clear();
    // Gives threads and memory two seconds to wind down after the legs are gone, before the
    // figures are compared with the baseline.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const ProcessFigures after = ProcessFigures::now();
    // With 64 legs and 30 s, 28,800 frames give 28,800 / 64 / 30 = 15.0 fps per leg, the rate set
    // on the source. A zero count or duration prints 0.0 instead of dividing.
    std::printf(
        "cycle %d: negotiated=%d/%d streaming=%d setup=%.1fs frames=%llu (%.1f fps per leg) "
        "threads while streaming=%d after close=%d (baseline %d) rss after=%ld kB (+%ld kB)\n",
        cycle, negotiated, count, streamingLegs, setupS, static_cast<unsigned long long>(frames),
        count && seconds ? double(frames) / count / seconds : 0.0, streaming.threads, after.threads,
        baseline.threads, after.rssKb, after.rssKb - baseline.rssKb);
    std::fflush(stdout);
  }
  engine->destory();
  const ProcessFigures end = ProcessFigures::now();
  std::printf("after destory: threads=%d rss=%ld kB\n", end.threads, end.rssKb);
  return 0;
}
