// Capture to decoded frame at 720p30 over loopback, run by hand inside a
// loopback-only network:
//   unshare -n sh -c 'ip link set lo up && build-release/bin/bench_rtc_latency'
// Every picture carries the time it reached its sender's encoder (a row of
// blocks, see CaptureStamp.h); the receiving rtc/ peer reads it back from the
// decoded frame at its sink. Senders: rtc/'s own (in this process, its own
// factory) and the emulator's phone-media (a child process). Frames counted:
// BENCH_LATENCY_FRAMES, 3000 unless set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "CaptureStamp.h"
#include "PhoneCall.h"
#include "SenderPictures.h"
#include "TestPeer.h"

namespace rtc::bench {
namespace {

using test::TestPeer;

// Latencies of the stamped frames that reach the sink, in microseconds.
class StampSink : public VideoSink {
 public:
  void onFrame(const VideoFrame& frame) override {
    const uint32_t now = CaptureStamp::now();
    auto stamp = frame.buffer ? CaptureStamp::read(frame.buffer->dataY(), frame.buffer->strideY(), frame.width(),
                                                   frame.height())
                              : std::nullopt;
    // Anything over ten seconds is a misread that passed the check bits.
    const bool readable = stamp && now - *stamp < 10'000'000u;
    waiter_.update([&] {
      if (readable && *stamp == last_) ++repeated_;
      else if (readable) latencies_.push_back(now - *stamp);
      else ++unreadable_;
      if (readable) last_ = *stamp;
    });
  }
  bool waitFrames(size_t count, int ms) {
    return waiter_.waitFor([&] { return latencies_.size() >= count; }, ms);
  }
  void reset() {
    waiter_.update([&] {
      latencies_.clear();
      unreadable_ = 0;
      repeated_ = 0;
    });
  }
  std::vector<uint32_t> latencies() {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return latencies_;
  }
  long unreadable() {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return unreadable_;
  }
  // Pictures shown twice (the same stamp again), not counted as latencies.
  long repeated() {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return repeated_;
  }

 private:
  test::Waiter waiter_;
  std::vector<uint32_t> latencies_;
  long unreadable_ = 0;
  long repeated_ = 0;
  uint32_t last_ = 0;
};

size_t framesWanted() {
  const char* text = std::getenv("BENCH_LATENCY_FRAMES");
  long wanted = text ? std::atol(text) : 0;
  return wanted > 0 ? static_cast<size_t>(wanted) : 3000;
}

double percentileMs(std::vector<uint32_t> sorted, double fraction) {
  if (sorted.empty()) return 0;
  size_t index = std::min(sorted.size() - 1, static_cast<size_t>(fraction * static_cast<double>(sorted.size())));
  return sorted[index] / 1000.0;
}

// Measures what reaches the sink once the stream runs, and reports it.
void measure(benchmark::State& state, VideoReceiveStream& stream) {
  StampSink sink;
  stream.addOrUpdateSink(&sink);
  const size_t wanted = framesWanted();
  bool warm = sink.waitFrames(60, 20000);
  sink.reset();
  auto started = std::chrono::steady_clock::now();
  bool enough = warm && sink.waitFrames(wanted, static_cast<int>(wanted * 1000 / 15 + 20000));
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  stream.removeSink(&sink);
  auto latencies = sink.latencies();
  // BENCH_LATENCY_DUMP=file: every latency in arrival order, in microseconds, for a closer look.
  if (const char* dump = std::getenv("BENCH_LATENCY_DUMP")) {
    if (FILE* file = std::fopen(dump, "w")) {
      for (uint32_t latency : latencies) std::fprintf(file, "%u\n", latency);
      std::fclose(file);
    }
  }
  if (!enough) {
    state.SkipWithError("too few stamped frames arrived");
    return;
  }
  std::sort(latencies.begin(), latencies.end());
  state.SetIterationTime(wall);
  state.counters["frames"] = static_cast<double>(latencies.size());
  state.counters["unreadable"] = static_cast<double>(sink.unreadable());
  state.counters["repeated"] = static_cast<double>(sink.repeated());
  state.counters["fps"] = latencies.size() / wall;
  state.counters["p50_ms"] = percentileMs(latencies, 0.50);
  state.counters["p95_ms"] = percentileMs(latencies, 0.95);
  state.counters["p99_ms"] = percentileMs(latencies, 0.99);
  state.counters["max_ms"] = latencies.back() / 1000.0;
}

// rtc/ sends a 1280x720 test picture at 30 fps, 2.5 Mbit/s, H.264 with a
// pinned profile, as the camera upload does; rtc/ receives.
void BM_RtcSender(benchmark::State& state) {
  for (auto _ : state) {
    auto sendFactory = test::makeTestFactory("send");
    auto receiveFactory = test::makeTestFactory("recv");
    TestPeer sender(*sendFactory), receiver(*receiveFactory);
    RtpCodec h264{MediaKind::kVideo, "H264", 90000, 102, 0, {{"profile-level-id", "42e01f"}, {"packetization-mode", "1"}}};
    auto video = sender.pc->addTransceiver(MediaKind::kVideo, {Direction::kSendOnly, {h264}});
    VideoSourceConfig source;
    source.width = 1280;
    source.height = 720;
    source.bitrateBps = 2'500'000;
    if (!video || !sender.pc->attachVideoSource(video, source).ok() || !onSenderPictures(*sender.pc, [](GstPad* pad) { CaptureStamp::stampBuffersOn(pad); })) {
      state.SkipWithError("sender did not start");
      break;
    }
    std::shared_ptr<VideoReceiveStream> stream;
    if (TestPeer::negotiate(sender, receiver) && receiver.waitConnected()) stream = receiver.waitVideoStream(10000);
    if (!stream) {
      state.SkipWithError("no stream arrived");
      break;
    }
    measure(state, *stream);
    receiver.pc->close();
    sender.pc->close();
  }
}
BENCHMARK(BM_RtcSender)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The emulator's phone-media sends 1280x720 at 30 fps (H.264, its own
// encoder settings); rtc/ answers and receives, as the clients do.
void BM_PhoneMediaSender(benchmark::State& state) {
  for (auto _ : state) {
    auto receiveFactory = test::makeTestFactory("recv");
    test::JsonLineProcess phone;
    test::PhonePeer receiver(*receiveFactory, phone);
    // The phone's reader feeds the receiver: it stops first, on every path.
    std::shared_ptr<void> stopFirst(nullptr, [&phone](void*) { phone.stop(); });
    std::shared_ptr<VideoReceiveStream> stream;
    if (phone.start(PHONE_MEDIA_BINARY,
                    {"--pad-code", "LATENCY", "--width", "1280", "--height", "720", "--no-audio", "--capture-stamp"},
                    receiver.candidateHandler()) &&
        phone.waitEvent("ready", nullptr) && test::answerPhoneOffer(phone, receiver) && receiver.waitConnected())
      stream = receiver.waitVideoStream(10000);
    if (!stream) {
      state.SkipWithError("no stream from phone-media");
      break;
    }
    measure(state, *stream);
    receiver.pc->close();
  }
}
BENCHMARK(BM_PhoneMediaSender)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace rtc::bench

BENCHMARK_MAIN();
