// Benchmarks of the WebRTC layer, run by hand inside a loopback-only network:
//   unshare -n sh -c 'ip link set lo up && build-release/bin/bench_rtc'
// Receive720p compares receiving and decoding one 720p30 H.264 stream of
// phone-screen pictures (2.5 Mbit/s) through rtc/ with a bare webrtcbin
// pipeline (the floor). Each receiver runs alone in a fresh process, whose
// own child sends, so only the receiver's CPU is counted; FloorRatio
// alternates the two over BENCH_FLOOR_ROUNDS rounds (5 unless set) and
// reports the ratio of their CPU.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <optional>
#include <thread>

#include "BenchSignal.h"
#include "FloorReceiver.h"
#include "PhoneScreen.h"
#include "SenderPictures.h"
#include "rtc/PeerConnectionFactory.h"
#include "rtc/TaskThread.h"
#include "rtc/VideoReceiveStream.h"

// spawnChild passes this on, so child processes run with the same environment variables as the
// benchmark itself.
extern char** environ;

namespace rtc::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Offering only the loopback address to ICE lets connections form in a network that has nothing
// but lo.
FactoryOptions benchOptions(const char* name) {
  FactoryOptions options;
  options.name = name;
  options.iceLocalAddresses = {"127.0.0.1"};
  return options;
}

// The second field of statm is the resident size in pages, so 2560 pages of 4096 bytes give 2560 *
// 4 = 10240 kB. A file that cannot be opened or parsed gives 0.
long currentRssKb() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// User plus system time of all threads of this process. RUSAGE_SELF leaves children out, which is
// why the sender can run as a child of the receiver without being counted.
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Observer that answers nothing itself; it only records the connection state.
class StateObserver : public PeerConnectionObserver {
 public:
  void onConnectionChange(PeerConnectionState state) override {
    // A connection may reach this state again after a drop. The exchange lets only the first time
    // through, because a second set_value on the same promise throws.
    if (state == PeerConnectionState::kConnected && !wasConnected.exchange(true)) connected.set_value();
  }
  void onIceGatheringChange(IceGatheringState state) override {
    if (state == IceGatheringState::kComplete && !wasGathered.exchange(true)) gathered.set_value();
  }
  void onTrack(std::shared_ptr<RtpTransceiver> transceiver) override {
    // Keeps the first transceiver only; later tracks are ignored, since the promise can be
    // fulfilled just once.
    if (!tracked) {
      tracked = true;
      track.set_value(transceiver);
    }
  }
  std::promise<void> connected, gathered;
  std::atomic<bool> wasConnected{false}, wasGathered{false};
  std::promise<std::shared_ptr<RtpTransceiver>> track;
  bool tracked = false;
};


// Turns the asynchronous call into a blocking one by waiting on a promise that the reply fulfils.
// The promise sits behind a shared_ptr because a promise cannot be copied while the lambda can.
// Never call it from the thread that delivers the reply, which would then wait for itself. The
// description is written to out even when an error is returned.
RtcError describe(PeerConnection& pc, bool offer, SessionDescription* out) {
  auto done = std::make_shared<std::promise<std::pair<RtcError, SessionDescription>>>();
  auto reply = [done](const RtcError& e, const SessionDescription& d) { done->set_value({e, d}); };
  offer ? pc.createOffer(reply) : pc.createAnswer(reply);
  auto [error, desc] = done->get_future().get();
  *out = desc;
  return error;
}

// Blocks until the description is applied, in the same way as describe and with the same limit on
// the calling thread.
RtcError apply(PeerConnection& pc, bool local, const SessionDescription& desc) {
  auto done = std::make_shared<std::promise<RtcError>>();
  auto reply = [done](const RtcError& e) { done->set_value(e); };
  local ? pc.setLocalDescription(desc, reply) : pc.setRemoteDescription(desc, reply);
  return done->get_future().get();
}

// Offer from one, answer from the other; returns the offer.
SessionDescription negotiate(PeerConnection& offerer, PeerConnection& answerer) {
  // The order matters: the answerer needs the remote offer before it can create an answer, and
  // each side sets its own description before the partner receives it.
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
  // Not owned. Set it before negotiating, because candidates that arrive while it is null are
  // dropped.
  PeerConnection* partner = nullptr;
};

// Setting up n connected pairs (data channel each) in one factory.
void BM_SetupConnections(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto factory = PeerConnectionFactory::create(benchOptions("setup"));
    // Taken after the factory exists, so rss_MB shows what the connections add and not the
    // factory's own share.
    long rssBefore = currentRssKb();
    auto started = Clock::now();
    // Declared before the connections, which hold raw pointers to these observers. Locals are
    // destroyed in reverse order, so the vector of connections goes first.
    std::vector<std::unique_ptr<PairObserver>> observers;
    std::vector<std::shared_ptr<PeerConnection>> pcs;
    std::vector<std::shared_ptr<DataChannel>> channels;
    for (int i = 0; i < n; ++i) {
      auto a = std::make_unique<PairObserver>(), b = std::make_unique<PairObserver>();
      auto pa = factory->createPeerConnection({}, a.get());
      auto pb = factory->createPeerConnection({}, b.get());
      a->partner = pb.get();
      b->partner = pa.get();
      // The channel is created before the offer, so that the offer has something to negotiate;
      // these pairs carry no media.
      channels.push_back(pa->createDataChannel("c", {}));
      negotiate(*pa, *pb);
      pcs.push_back(pa);
      pcs.push_back(pb);
      observers.push_back(std::move(a));
      observers.push_back(std::move(b));
    }
    // Only pairs whose both ends connected count; one that did not fails the run.
    auto deadline = Clock::now() + std::chrono::seconds(20);
    // All waits share one deadline, so a run with many dead pairs still ends after about 20
    // seconds. An end that connected in time is counted even if its turn comes after the deadline,
    // since its future is already ready.
    int connectedEnds = 0;
    for (auto& observer : observers)
      if (observer->connected.get_future().wait_until(deadline) == std::future_status::ready) ++connectedEnds;
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // Counted in ends, so 31 connected ends out of 32 show as 15.5 pairs.
    state.counters["connected_pairs"] = connectedEnds / 2.0;
    // Read before the connections are closed, while their memory is still in use.
    long rssAfter = currentRssKb();
    for (auto& pc : pcs) pc->close();
    if (connectedEnds != 2 * n) {
      state.SkipWithError((std::to_string(2 * n - connectedEnds) + " of " + std::to_string(2 * n) +
                           " connection ends did not connect").c_str());
      break;
    }
    state.SetIterationTime(seconds);
    // The pairs are set up together, so this is the total divided by n and not the latency of one
    // pair: 800 ms for 16 pairs gives 50.
    state.counters["ms_per_pair"] = seconds * 1000 / n;
    state.counters["rss_MB"] = (rssAfter - rssBefore) / 1024.0;
  }
}
// The argument is the number of pairs. The time shown is the one given to SetIterationTime, so
// creating the factory and closing the connections are left out.
BENCHMARK(BM_SetupConnections)->Arg(1)->Arg(16)->Arg(64)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// One connection with 200 receive-only video m-lines negotiated and connected.
void BM_TwoHundredTransceivers(benchmark::State& state) {
  for (auto _ : state) {
    auto factory = PeerConnectionFactory::create(benchOptions("many"));
    long rssBefore = currentRssKb();
    auto started = Clock::now();
    // These must outlive both connections, which keep raw pointers to them, and so are declared
    // first.
    PairObserver a, b;
    auto receiver = factory->createPeerConnection({}, &a);
    auto sender = factory->createPeerConnection({}, &b);
    a.partner = sender.get();
    b.partner = receiver.get();
    // The receiver is the offerer here, so its offer carries all 200 m-lines while the sender has
    // a single video to send.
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
  // Atomic because runReceiver reads it on its own thread while pictures are being delivered on
  // another.
  std::atomic<long> frames{0};
};

// A child of this program with its end of the socket as fd 3 and nothing else
// of ours, so closing our end ends it.
pid_t spawnChild(const char* flag, int fd, const char* argument = nullptr) {
  // The argument vector takes non-const pointers, so each text gets a writable string that lives
  // until posix_spawn returns. /proc/self/exe starts this same program wherever it is installed.
  std::string self = "/proc/self/exe", flagText = flag, fdText = "3", argumentText = argument ? argument : "";
  std::vector<char*> argv{self.data(), flagText.data(), fdText.data()};
  if (argument) argv.push_back(argumentText.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made by dup2 does not inherit close-on-exec, so fd 3 survives the exec while the
  // sockets opened with SOCK_CLOEXEC close. The number must match fdText, from which the child
  // learns it.
  posix_spawn_file_actions_adddup2(&actions, fd, 3);
  int failed = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

// What one receiver measured over its window.
struct ReceiveFigures {
  // Percent of one core, so a receiver busy on several threads can exceed 100.
  double cpuPct = 0;
  double fps = 0;
  double kbps = 0;  // RTP bytes that arrived
  // Growth since just before the receiver was built, not the size of the whole process.
  double rssMb = 0;
};

std::optional<ReceiveFigures> parseFigures(const std::optional<std::string>& text) {
  ReceiveFigures figures;
  if (!text || std::sscanf(text->c_str(), "%lf %lf %lf %lf", &figures.cpuPct, &figures.fps, &figures.kbps,
                           &figures.rssMb) != 4)
    return std::nullopt;
  return figures;
}

// Waits for the asynchronous stats report and adds up its inbound streams. An entry without a kind
// counts as video, and one without bytesReceived adds 0.
double inboundVideoBytes(PeerConnection& pc) {
  auto done = std::make_shared<std::promise<std::shared_ptr<const StatsReport>>>();
  pc.getStats([done](std::shared_ptr<const StatsReport> report) { done->set_value(report); });
  auto report = done->get_future().get();
  double bytes = 0;
  for (const Stats* stats : report->ofType("inbound-rtp"))
    if (stats->text("kind").value_or("video") == "video") bytes += stats->number("bytesReceived").value_or(0);
  return bytes;
}

// The receive child: answers its own sender child's offer through rtc/ or
// the floor, measures ten seconds and reports them to the parent on fd.
int runReceiver(int fd, bool floor) {
  // fd came through dup2 without close-on-exec. Setting the flag keeps the sender child from
  // inheriting the parent's socket.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  const int seconds = 10;
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
  pid_t child = spawnChild("--send-child", fds[1]);
  // Without closing this copy of the child's end, the socket would stay open after the child died
  // and a read on fds[0] would never see its end.
  close(fds[1]);
  auto offer = readMessage(fds[0]);
  // Leaving without a report closes fd, which the parent sees as a receiver that reported nothing.
  if (!offer) return 1;
  long rssBefore = currentRssKb();
  // The two receivers differ only in how they set these functions; the measurement below is
  // shared, so both are judged alike.
  std::function<long()> frames;
  std::function<double()> bytes;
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
    bytes = [&] { return static_cast<double>(floorReceiver->bytes()); };
  } else {
    factory = PeerConnectionFactory::create(benchOptions("recv"));
    pc = factory->createPeerConnection({}, &observer);
    apply(*pc, false, {SdpType::kOffer, *offer});
    SessionDescription answer;
    describe(*pc, false, &answer);
    apply(*pc, true, answer);
    // StateObserver does not pass candidates on, so the answer is sent only once gathering is
    // complete, or after five seconds, with the candidates inside its SDP.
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
    bytes = [&] { return inboundVideoBytes(*pc); };
  }
  // A second of frames first, so the window starts on a running stream.
  for (int i = 0; i < 1000 && frames() < 30; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  double cpuStart = cpuSeconds();
  long framesStart = frames();
  double bytesStart = bytes();
  auto started = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  // The sleep may overrun, so the rates are divided by the time that really passed.
  double wall = std::chrono::duration<double>(Clock::now() - started).count();
  ReceiveFigures figures;
  // For example, 2.5 CPU seconds over a 10 second window give 25.
  figures.cpuPct = 100.0 * (cpuSeconds() - cpuStart) / wall;
  figures.fps = (frames() - framesStart) / wall;
  // Bytes to kilobits per second: 3,125,000 bytes in 10 seconds give 3,125,000 * 8 / 1000 / 10 =
  // 2500.
  figures.kbps = (bytes() - bytesStart) * 8 / 1000 / wall;
  figures.rssMb = (currentRssKb() - rssBefore) / 1024.0;
  char text[160];
  std::snprintf(text, sizeof text, "%.3f %.3f %.1f %.1f", figures.cpuPct, figures.fps, figures.kbps, figures.rssMb);
  sendMessage(fd, text);
  // The sink is declared after the connection and so destroyed before it; it has to be detached
  // while both still exist.
  if (stream) stream->removeSink(&sink);
  if (pc) pc->close();
  // Closing the socket is what ends the sender's read loop. It must come before waitpid, or the
  // two processes would wait for each other.
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return 0;
}

// One receiver, alone in a fresh process.
std::optional<ReceiveFigures> receiveInFreshProcess(bool floor) {
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
  pid_t child = spawnChild("--receive-child", fds[1], floor ? "floor" : "rtc");
  // Once this copy is closed, a receiver that dies without reporting ends the read below instead
  // of leaving it blocked.
  close(fds[1]);
  auto figures = parseFigures(readMessage(fds[0]));
  close(fds[0]);
  int status = 0;
  // After a failed spawn child is -1, which waitpid would take to mean any child.
  if (child > 0) waitpid(child, &status, 0);
  return figures;
}

void report(benchmark::State& state, const ReceiveFigures& figures, const std::string& prefix) {
  state.counters[prefix + "cpu_pct"] = figures.cpuPct;
  state.counters[prefix + "fps"] = figures.fps;
  state.counters[prefix + "kbps"] = figures.kbps;
  state.counters[prefix + "rss_MB"] = figures.rssMb;
}

void BM_Receive720p(benchmark::State& state) {
  const bool floor = state.range(0) == 1;
  for (auto _ : state) {
    auto figures = receiveInFreshProcess(floor);
    if (!figures) {
      state.SkipWithError("the receiver reported nothing");
      break;
    }
    // Equals the measuring window in runReceiver, not the time the whole child took; change the
    // two together.
    state.SetIterationTime(10);
    report(state, *figures, "");
  }
}
BENCHMARK(BM_Receive720p)->Arg(0)->Arg(1)->ArgName("floor")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// Unset, non-numeric, zero and negative values all give 5, so callers can count on at least one
// round.
int floorRounds() {
  const char* text = std::getenv("BENCH_FLOOR_ROUNDS");
  int rounds = text ? std::atoi(text) : 0;
  return rounds > 0 ? rounds : 5;
}

// rtc/'s CPU over the floor's, each round both sides in fresh processes,
// the order turning each round so neither always runs on a warmer machine.
void BM_FloorRatio(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> ratios;
    std::vector<ReceiveFigures> ours, floors;
    for (int round = 0; round < floorRounds(); ++round) {
      // Round 0 runs rtc first, round 1 the floor first, and so on in turn.
      const bool floorFirst = round % 2 == 1;
      auto first = receiveInFreshProcess(floorFirst);
      auto second = receiveInFreshProcess(!floorFirst);
      if (!first || !second) {
        state.SkipWithError("a receiver reported nothing");
        // One failed run discards the whole benchmark, including the rounds already finished.
        return;
      }
      // Undoes the alternation: when the floor ran first, the rtc figures are in second.
      const ReceiveFigures& rtcSide = floorFirst ? *second : *first;
      const ReceiveFigures& floorSide = floorFirst ? *first : *second;
      ours.push_back(rtcSide);
      floors.push_back(floorSide);
      // The lower bound keeps a floor that used no measurable CPU from causing a division by zero.
      ratios.push_back(rtcSide.cpuPct / std::max(floorSide.cpuPct, 0.001));
      std::fprintf(stderr, "round %d (%s first): rtc %.1f%% cpu %.1f fps %.0f kbit/s, floor %.1f%% cpu %.1f fps %.0f kbit/s, ratio %.2f\n",
                   round + 1, floorFirst ? "floor" : "rtc", rtcSide.cpuPct, rtcSide.fps, rtcSide.kbps,
                   floorSide.cpuPct, floorSide.fps, floorSide.kbps, ratios.back());
    }
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    // Two windows of ten seconds per round, so five rounds count as 100 seconds.
    state.SetIterationTime(20.0 * ratios.size());
    state.counters["rounds"] = static_cast<double>(ratios.size());
    state.counters["ratio_min"] = sorted.front();
    // With five rounds this is index 2, the middle one; with an even number it is the upper of the
    // two middle values.
    state.counters["ratio_median"] = sorted[sorted.size() / 2];
    state.counters["ratio_max"] = sorted.back();
    // Smallest value of one field over all runs. front() is valid because at least one round has
    // completed by this point.
    auto lowest = [](const std::vector<ReceiveFigures>& runs, double ReceiveFigures::*field) {
      double value = runs.front().*field;
      for (const auto& run : runs) value = std::min(value, run.*field);
      return value;
    };
    state.counters["rtc_fps_min"] = lowest(ours, &ReceiveFigures::fps);
    state.counters["floor_fps_min"] = lowest(floors, &ReceiveFigures::fps);
    // Covers both sides, so a single run that received too little shows up here and casts doubt on
    // the ratio.
    state.counters["kbps_min"] = std::min(lowest(ours, &ReceiveFigures::kbps), lowest(floors, &ReceiveFigures::kbps));
  }
}
BENCHMARK(BM_FloorRatio)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The sender child: 720p30 H.264 phone-screen pictures at 2.5 Mbit/s until the socket closes.
int runSender(int fd) {
  auto factory = PeerConnectionFactory::create(benchOptions("send"));
  StateObserver observer;
  auto pc = factory->createPeerConnection({}, &observer);
  // H.264 is the only codec listed for the transceiver, so both kinds of receiver are offered the
  // same stream to decode.
  RtpCodec h264{MediaKind::kVideo, "H264", 90000, 102, 0, {{"profile-level-id", "42e01f"}, {"packetization-mode", "1"}}};
  auto video = pc->addTransceiver(MediaKind::kVideo, {Direction::kSendOnly, {h264}});
  VideoSourceConfig source;
  source.width = 1280;
  source.height = 720;
  source.bitrateBps = 2'500'000;
  RtcError attached = pc->attachVideoSource(video, source);
  // Returning here closes the socket before any offer is sent, and the receiver then gives up as
  // well.
  if (!attached.ok() || !onSenderPictures(*pc, &PhoneScreen::paintBuffersOn)) return 1;
  SessionDescription offer;
  describe(*pc, true, &offer);
  apply(*pc, true, offer);
  // As in the receiver, the SDP goes out as one message, so it waits for the candidates to be
  // gathered first.
  observer.gathered.get_future().wait_for(std::chrono::seconds(5));
  sendMessage(fd, pc->localDescription()->sdp);
  auto answer = readMessage(fd);
  if (!answer) return 1;
  apply(*pc, false, {SdpType::kAnswer, *answer});
  char c;
  // Blocks while the stream runs. Incoming bytes are ignored; the loop ends when the receiver
  // closes its end or exits.
  while (::read(fd, &c, 1) > 0) {
  }
  pc->close();
  return 0;
}

}  // namespace
}  // namespace rtc::bench

int main(int argc, char** argv) {
  // The child modes are handled before the benchmark library sees the arguments. Their counts and
  // order must match what spawnChild builds: program, flag, fd and, for the receiver, its kind.
  if (argc == 3 && std::strcmp(argv[1], "--send-child") == 0) return rtc::bench::runSender(std::atoi(argv[2]));
  if (argc == 4 && std::strcmp(argv[1], "--receive-child") == 0)
    return rtc::bench::runReceiver(std::atoi(argv[2]), std::strcmp(argv[3], "floor") == 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
