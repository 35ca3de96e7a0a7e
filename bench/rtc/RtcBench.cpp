// Benchmarks of the WebRTC layer, run by hand inside a loopback-only network:
//   unshare -n sh -c 'ip link set lo up && build/bin/bench_rtc'
// Receive720p compares receiving and decoding one 720p30 H.264 stream
// through rtc/ with a bare webrtcbin pipeline (the floor); the sender runs
// in a child process so only the receiver's CPU is counted.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>

#include "BenchSignal.h"
#include "FloorReceiver.h"
#include "rtc/PeerConnectionFactory.h"
#include "rtc/TaskThread.h"
#include "rtc/VideoReceiveStream.h"

extern char** environ;

namespace rtc::bench {
namespace {

using Clock = std::chrono::steady_clock;

FactoryOptions benchOptions(const char* name) {
  FactoryOptions options;
  options.name = name;
  options.iceLocalAddresses = {"127.0.0.1"};
  return options;
}

long maxRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

long currentRssKb() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Observer that answers nothing itself; it only records the connection state.
class StateObserver : public PeerConnectionObserver {
 public:
  void onConnectionChange(PeerConnectionState state) override {
    if (state == PeerConnectionState::kConnected) connected.set_value();
  }
  void onIceGatheringChange(IceGatheringState state) override {
    if (state == IceGatheringState::kComplete) gathered.set_value();
  }
  void onTrack(std::shared_ptr<RtpTransceiver> transceiver) override {
    if (!tracked) {
      tracked = true;
      track.set_value(transceiver);
    }
  }
  std::promise<void> connected, gathered;
  std::promise<std::shared_ptr<RtpTransceiver>> track;
  bool tracked = false;
};


RtcError describe(PeerConnection& pc, bool offer, SessionDescription* out) {
  auto done = std::make_shared<std::promise<std::pair<RtcError, SessionDescription>>>();
  auto reply = [done](const RtcError& e, const SessionDescription& d) { done->set_value({e, d}); };
  offer ? pc.createOffer(reply) : pc.createAnswer(reply);
  auto [error, desc] = done->get_future().get();
  *out = desc;
  return error;
}

RtcError apply(PeerConnection& pc, bool local, const SessionDescription& desc) {
  auto done = std::make_shared<std::promise<RtcError>>();
  auto reply = [done](const RtcError& e) { done->set_value(e); };
  local ? pc.setLocalDescription(desc, reply) : pc.setRemoteDescription(desc, reply);
  return done->get_future().get();
}

// Offer from one, answer from the other; returns the offer.
SessionDescription negotiate(PeerConnection& offerer, PeerConnection& answerer) {
  SessionDescription offer, answer;
  describe(offerer, true, &offer);
  apply(offerer, true, offer);
  apply(answerer, false, offer);
  describe(answerer, false, &answer);
  apply(answerer, true, answer);
  apply(offerer, false, answer);
  return offer;
}

// Trickles candidates straight into the partner, as one process can.
class PairObserver : public StateObserver {
 public:
  void onIceCandidate(const IceCandidate& candidate) override {
    if (partner) partner->addIceCandidate(candidate, nullptr);
  }
  PeerConnection* partner = nullptr;
};

// Setting up n connected pairs (data channel each) in one factory.
void BM_SetupConnections(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto factory = PeerConnectionFactory::create(benchOptions("setup"));
    long rssBefore = currentRssKb();
    auto started = Clock::now();
    std::vector<std::unique_ptr<PairObserver>> observers;
    std::vector<std::shared_ptr<PeerConnection>> pcs;
    std::vector<std::shared_ptr<DataChannel>> channels;
    for (int i = 0; i < n; ++i) {
      auto a = std::make_unique<PairObserver>(), b = std::make_unique<PairObserver>();
      auto pa = factory->createPeerConnection({}, a.get());
      auto pb = factory->createPeerConnection({}, b.get());
      a->partner = pb.get();
      b->partner = pa.get();
      channels.push_back(pa->createDataChannel("c", {}));
      negotiate(*pa, *pb);
      pcs.push_back(pa);
      pcs.push_back(pb);
      observers.push_back(std::move(a));
      observers.push_back(std::move(b));
    }
    for (auto& observer : observers) observer->connected.get_future().wait_for(std::chrono::seconds(20));
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    state.SetIterationTime(seconds);
    state.counters["ms_per_pair"] = seconds * 1000 / n;
    state.counters["rss_MB"] = (currentRssKb() - rssBefore) / 1024.0;
    for (auto& pc : pcs) pc->close();
  }
}
BENCHMARK(BM_SetupConnections)->Arg(1)->Arg(16)->Arg(64)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// One connection with 200 receive-only video m-lines negotiated and connected.
void BM_TwoHundredTransceivers(benchmark::State& state) {
  for (auto _ : state) {
    auto factory = PeerConnectionFactory::create(benchOptions("many"));
    long rssBefore = currentRssKb();
    auto started = Clock::now();
    PairObserver a, b;
    auto receiver = factory->createPeerConnection({}, &a);
    auto sender = factory->createPeerConnection({}, &b);
    a.partner = sender.get();
    b.partner = receiver.get();
    for (int i = 0; i < 200; ++i) receiver->addTransceiver(MediaKind::kVideo, {Direction::kRecvOnly, {}});
    auto out = sender->addTransceiver(MediaKind::kVideo, {Direction::kSendOnly, {}});
    sender->attachVideoSource(out, {});
    SessionDescription offer = negotiate(*receiver, *sender);
    a.connected.get_future().wait_for(std::chrono::seconds(20));
    a.track.get_future().wait_for(std::chrono::seconds(20));
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    state.SetIterationTime(seconds);
    state.counters["offer_kB"] = offer.sdp.size() / 1024.0;
    state.counters["rss_MB"] = (currentRssKb() - rssBefore) / 1024.0;
    receiver->close();
    sender->close();
  }
}
BENCHMARK(BM_TwoHundredTransceivers)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Counts frames, nothing else, as the floor's fakesink does.
class CountingSink : public VideoSink {
 public:
  void onFrame(const VideoFrame&) override { ++frames; }
  std::atomic<long> frames{0};
};

// The child gets its end of the socket as fd 3 and nothing else of ours, so
// closing our end ends it.
pid_t spawnSender(int fd) {
  std::string fdText = "3";
  char self[] = "/proc/self/exe";
  char flag[] = "--send-child";
  std::vector<char*> argv{self, flag, fdText.data(), nullptr};
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fd, 3);
  int failed = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

void BM_Receive720p(benchmark::State& state) {
  const bool floor = state.range(0) == 1;
  const int seconds = 10;
  for (auto _ : state) {
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    pid_t child = spawnSender(fds[1]);
    close(fds[1]);
    auto offer = readMessage(fds[0]);
    if (!offer) {
      state.SkipWithError("sender gave no offer");
      break;
    }
    long rssBefore = currentRssKb();
    std::function<long()> frames;
    std::unique_ptr<FloorReceiver> floorReceiver;
    std::unique_ptr<PeerConnectionFactory> factory;
    StateObserver observer;
    std::shared_ptr<PeerConnection> pc;
    CountingSink sink;
    std::shared_ptr<VideoReceiveStream> stream;
    if (floor) {
      floorReceiver = std::make_unique<FloorReceiver>();
      sendMessage(fds[0], floorReceiver->answer(*offer));
      frames = [&] { return floorReceiver->frames(); };
    } else {
      factory = PeerConnectionFactory::create(benchOptions("recv"));
      pc = factory->createPeerConnection({}, &observer);
      apply(*pc, false, {SdpType::kOffer, *offer});
      SessionDescription answer;
      describe(*pc, false, &answer);
      apply(*pc, true, answer);
      observer.gathered.get_future().wait_for(std::chrono::seconds(5));
      sendMessage(fds[0], pc->localDescription()->sdp);
      auto track = observer.track.get_future();
      if (track.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
        for (int i = 0; i < 100 && !stream; ++i) {
          stream = track.get()->videoReceiveStream();
          if (!stream) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
      if (stream) stream->addOrUpdateSink(&sink);
      frames = [&] { return sink.frames.load(); };
    }
    for (int i = 0; i < 500 && frames() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    double cpuStart = cpuSeconds();
    long framesStart = frames();
    auto started = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    double wall = std::chrono::duration<double>(Clock::now() - started).count();
    state.SetIterationTime(wall);
    state.counters["cpu_pct"] = 100.0 * (cpuSeconds() - cpuStart) / wall;
    state.counters["fps"] = (frames() - framesStart) / wall;
    state.counters["rss_MB"] = (currentRssKb() - rssBefore) / 1024.0;
    state.counters["maxrss_MB"] = maxRssKb() / 1024.0;
    if (stream) stream->removeSink(&sink);
    if (pc) pc->close();
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
  }
}
BENCHMARK(BM_Receive720p)->Arg(0)->Arg(1)->ArgName("floor")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The child: sends a 720p30 H.264 test picture until the socket closes.
int runSender(int fd) {
  auto factory = PeerConnectionFactory::create(benchOptions("send"));
  StateObserver observer;
  auto pc = factory->createPeerConnection({}, &observer);
  RtpCodec h264{MediaKind::kVideo, "H264", 90000, 102, 0, {{"profile-level-id", "42e01f"}, {"packetization-mode", "1"}}};
  auto video = pc->addTransceiver(MediaKind::kVideo, {Direction::kSendOnly, {h264}});
  VideoSourceConfig source;
  source.width = 1280;
  source.height = 720;
  source.bitrateBps = 2'500'000;
  RtcError attached = pc->attachVideoSource(video, source);
  if (!attached.ok()) return 1;
  SessionDescription offer;
  describe(*pc, true, &offer);
  apply(*pc, true, offer);
  observer.gathered.get_future().wait_for(std::chrono::seconds(5));
  sendMessage(fd, pc->localDescription()->sdp);
  auto answer = readMessage(fd);
  if (!answer) return 1;
  apply(*pc, false, {SdpType::kAnswer, *answer});
  char c;
  while (::read(fd, &c, 1) > 0) {
  }
  pc->close();
  return 0;
}

}  // namespace
}  // namespace rtc::bench

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--send-child") == 0) return rtc::bench::runSender(std::atoi(argv[2]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
