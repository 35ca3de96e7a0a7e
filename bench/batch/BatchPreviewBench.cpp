// Load of the batch preview: N previews of one route (peer-to-peer, ByteRTC
// public streams, Vorn legs or the Velk pool's multi-stream sessions of the
// cloud-rendering library) at the level the device grid asks for (288x512,
// 1 fps, 100 kbps: level codes 9, 5 and 16; --fps-code 6 for 5 fps) against
// the emulator's light phones, in one process, for a while. Prints the share
// of the measured cores this process used and what those cores spent in all,
// freezes (a gap of more than three frame times between two frames of one
// preview, after the warm-up), the longest gap per preview, frames per second
// per preview, resident memory over time, and the cost of one emulated phone
// and of the media edges. Run by hand inside a loopback-only network:
//   unshare -n sh -c 'ip link set lo up && build-release/bin/bench_batch_preview --route vorn --pads 48 --seconds 600 --cpus 0,1'
// --cpus pins this process (like taskset) and keeps the emulator, its phones
// and media edges on the other cores.
#include "CoreSplit.h"
#include "PhoneCost.h"
#include "PreviewSink.h"
#include "batch/bytertc/BatchControlSessionBytertcImpl.h"
#include "batch/p2p/BatchControlSessionWebrtcImpl.h"
#include "batch/router/StandaloneBatchRoute.h"
#include "batch/velk/VelkPoolRoute.h"
#include "batch/vorn/BatchControlSessionVornImpl.h"
#include "core/engine/ConfigUtil.h"
#include "core/media/VideoLevelTables.h"
#include "support/Emulator.h"
#include "support/RecordingBatchObserver.h"
#include "velk_bridge/VelksdkManager.h"
#include "VelkAccessInfo.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  int pads = 48;
  int seconds = 600;
  int warmupSeconds = 30;
  std::string cpus;  // "0,1"; empty: not pinned
  std::string route = "p2p";
  int fpsCode = 5;  // what the grid's tiles ask for
};

int streamTypeOf(const std::string& route) {
  return route == "bytertc" ? 1 : route == "velk" ? 3 : route == "vorn" ? 4 : 2;
}

bool waitFor(const std::function<bool()>& condition, int seconds) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const char* value = argv[i + 1];
    if (key == "--pads") options.pads = std::atoi(value);
    else if (key == "--seconds") options.seconds = std::atoi(value);
    else if (key == "--warmup") options.warmupSeconds = std::atoi(value);
    else if (key == "--cpus") options.cpus = value;
    else if (key == "--route") options.route = value;
    else if (key == "--fps-code") options.fpsCode = std::atoi(value);
    else return false;
  }
  if (options.route != "p2p" && options.route != "bytertc" && options.route != "vorn" && options.route != "velk")
    return false;
  if (corvane::g_fpsMap.count(options.fpsCode) == 0) return false;
  return options.pads > 0 && options.seconds > options.warmupSeconds && options.warmupSeconds >= 0 && argc % 2 == 1;
}

// User and system ticks of these processes.
long long ticksOf(const std::vector<pid_t>& pids) {
  long long total = 0;
  for (pid_t pid : pids) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    for (int i = 0; i < 11; ++i) rest >> field;  // state .. cmajflt
    long long utime = 0, stime = 0;
    rest >> utime >> stime;
    total += utime + stime;
  }
  return total;
}

// The emulator's media edges: the Vorn edge processes and the cloud-rendering answerer.
std::vector<pid_t> mediaEdges() {
  auto pids = orvo::test::ownProcessesWith({"orvo_emulator.vorn_edge_media"});
  for (pid_t pid : orvo::test::ownProcessesWith({"orvo_emulator.velk_answerer"})) pids.push_back(pid);
  return pids;
}

std::string gapSummary(std::vector<int64_t> gaps) {
  if (gaps.empty()) return "none";
  std::sort(gaps.begin(), gaps.end());
  char text[96];
  std::snprintf(text, sizeof text, "min %lld, median %lld, max %lld ms", static_cast<long long>(gaps.front()),
                static_cast<long long>(gaps[gaps.size() / 2]), static_cast<long long>(gaps.back()));
  return text;
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr, "usage: bench_batch_preview [--route p2p|bytertc|vorn|velk] [--pads N] [--seconds S] [--warmup S] "
                 "[--cpus 0,1] [--fps-code 5]\n");
    return 2;
  }
  setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
  // The cloud-rendering library's reports stay here: nothing leaves the loopback.
  setenv("VELK_REPORT_OFFLINE", "1", 1);
  const int fps = corvane::g_fpsMap.at(options.fpsCode);
  bench::CoreSplit split;
  if (!options.cpus.empty() && !split.parse(options.cpus)) {
    std::fprintf(stderr, "cannot measure on %s: name some, not all, of this machine's cores\n", options.cpus.c_str());
    return 2;
  }
  std::vector<std::string> pads;
  for (int i = 0; i < options.pads; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, "BP%04d", i + 1);
    pads.push_back(code);
  }
  // The Vorn edge sends its small tier at half the picture: 288x512 at the level's rate.
  Json::Value fields(Json::objectValue);
  fields["vornEdge"]["width"] = 576;
  fields["vornEdge"]["height"] = 1024;
  fields["vornEdge"]["fps"] = fps;
  corvane::test::Emulator emulator(pads, Json::Value(), streamTypeOf(options.route), fields);
  if (!emulator.ok()) {
    std::fprintf(stderr, "the emulator did not start\n");
    return 1;
  }
  // Before any thread of the library exists: they all inherit the cores.
  const bool pinned = !options.cpus.empty();
  if (pinned && (!split.pinSelf() || split.keepChildrenOff() == 0)) {
    std::fprintf(stderr, "cannot pin to %s\n", options.cpus.c_str());
    return 1;
  }
  const int cores = pinned ? static_cast<int>(split.cores().size()) : static_cast<int>(std::thread::hardware_concurrency());
  corvane::ConfigUtil::instance()->setSdkHost(emulator.addresses()["sdkHttp"].asString());

  std::vector<std::unique_ptr<bench::PreviewSink>> sinks;
  for (size_t i = 0; i < pads.size(); ++i) sinks.push_back(std::make_unique<bench::PreviewSink>(fps));
  corvane::test::RecordingBatchObserver observer;
  corvane::BatchPhoneConfig config;
  config.requestId = 1;
  config.token = corvane::test::Emulator::kAccountToken;
  config.userId = "20001";
  config.expireTime = 86400;
  config.podIdList = pads;
  config.resolution = 9;
  config.fps = options.fpsCode;
  config.bitrate = 16;
  std::unique_ptr<corvane::BatchControlVideo> batch;
  const auto begin = Clock::now();
  bool started = false;
  if (options.route == "bytertc" || options.route == "velk") {
    // Routes the router starts with the token group its request got for them.
    corvane::BatchRtcTokenGroup group;
    group.streamType = streamTypeOf(options.route);
    group.padCodes = pads;
    std::unique_ptr<corvane::BatchRoute> route;
    if (options.route == "bytertc") {
      // The phones' group room, as the router's token request would open it.
      setenv("ORVO_BYTERTC_ROOM_URL", emulator.addresses()["byteRoom"].asString().c_str(), 1);
      Json::Value room(Json::objectValue);
      room["room"] = "bench-group";
      room["token"] = "bench-group-token";
      for (const auto& pad : pads) room["agents"].append(pad);
      emulator.control("POST", "/byteRooms", room);
      group.roomCode = "bench-group";
      group.roomToken = "bench-group-token";
      group.appId = "emu-app";
      route = corvane::makeBatchRoute(std::make_unique<corvane::BatchControlSessionBytertcImpl>(group.appId));
    } else {
      // The emulator's multi-stream answerer sends every visible phone at the level's size and rate.
      Json::Value answerer(Json::objectValue);
      answerer["videoSize"] = "288x512";
      answerer["fps"] = fps;
      emulator.control("PUT", "/velk/answerer", answerer);
      group.roomToken = "1300000001_bench-batch";
      group.accessInfo = corvane::fakes::velkAccessInfo(emulator.addresses()["velkHttp"].asString(), pads);
      route = std::make_unique<corvane::VelkPoolRoute>();
    }
    route->setBatchControlObserver(&observer);
    route->startWithToken(config, group);
    started = waitFor([&] { return route->contains(pads.back()); }, 30);
    for (size_t i = 0; i < pads.size(); ++i) route->setVideoSink(pads[i], sinks[i].get());
    // The Velk pool takes the whole visible list at once, as the router hands it over.
    if (options.route == "velk")
      route->subscribe(pads);
    else
      for (const auto& pad : pads) route->subscribe(pad);
    batch = std::move(route);
  } else {
    if (options.route == "vorn") {
      corvane::ConfigUtil::instance()->setCaFile(emulator.addresses()["caFile"].asString());
      batch = std::make_unique<corvane::BatchControlSessionVornImpl>(true);
    } else {
      batch = std::make_unique<corvane::BatchControlSessionWebrtcImpl>();
    }
    batch->setBatchControlObserver(&observer);
    batch->start(config);
    // The Vorn route keeps no sink for a pad before its leg exists.
    if (options.route == "vorn") waitFor([&] { return batch->contains(pads.back()); }, 30);
    for (size_t i = 0; i < pads.size(); ++i) batch->setVideoSink(pads[i], sinks[i].get());
    batch->subscribe(pads);
    started = observer.waitResults(1) && observer.results().front().code == 0;
  }
  if (!started) {
    std::fprintf(stderr, "the batch did not start\n");
    return 1;
  }

  std::printf("route %s, pads %d at %d fps (freeze: a gap over %lld ms), %d s (warm-up %d s), %d core(s)%s\n",
              options.route.c_str(), options.pads, fps, static_cast<long long>(sinks.front()->freezeMs()),
              options.seconds, options.warmupSeconds, cores, pinned ? (" pinned to " + options.cpus).c_str() : "");
  std::printf("%6s %10s %10s %8s %10s %10s %8s %8s\n", "t s", "cpu %", "cores %", "rss MB", "fps/pad", "previews",
              "freezes", "threads");
  double lastCpu = cpuSeconds();
  auto lastAt = Clock::now();
  uint64_t lastFrames = 0;
  double warmCpu = 0, warmAt = 0;
  auto lastCoreTicks = split.coreTicks(), warmCoreTicks = lastCoreTicks;
  long long warmEdgeTicks = 0;
  long warmRss = 0, maxRss = 0, endRss = 0;
  bool warm = false;
  bench::PhoneCost phones(emulator.addresses()["pid"].asInt());
  std::vector<uint64_t> framesAtLastTick(pads.size(), 0);
  for (int elapsed = 10; elapsed <= options.seconds; elapsed += 10) {
    std::this_thread::sleep_until(begin + std::chrono::seconds(elapsed));
    // Media edges and phones started since the last look go to the other cores too.
    if (pinned) split.keepChildrenOff();
    const double cpu = cpuSeconds();
    const auto coreTicks = split.coreTicks();
    const long long coreTotal = coreTicks.second - lastCoreTicks.second;
    const double coresBusy = coreTotal > 0 ? 100.0 * static_cast<double>(coreTicks.first - lastCoreTicks.first) / coreTotal : 0;
    const auto now = Clock::now();
    const double wall = std::chrono::duration<double>(now - lastAt).count();
    uint64_t frames = 0, freezesSoFar = 0;
    int live = 0;
    for (const auto& sink : sinks) {
      frames += sink->frames();
      freezesSoFar += sink->freezes();
      live += sink->frames() > 0 ? 1 : 0;
    }
    // A rebuilt Vorn leg starts without a sink and without video: the caller attaches and
    // subscribes it again, as the grid does.
    if (options.route == "vorn")
      for (size_t i = 0; i < pads.size(); ++i)
        if (sinks[i]->frames() == framesAtLastTick[i]) {
          batch->setVideoSink(pads[i], sinks[i].get());
          batch->subscribe(pads[i]);
        }
    for (size_t i = 0; i < pads.size(); ++i) framesAtLastTick[i] = sinks[i]->frames();
    const long rss = bench::residentKb();
    std::printf("%6d %10.1f %10.1f %8.1f %10.2f %7d/%d %8llu %8d\n", elapsed, 100.0 * (cpu - lastCpu) / wall / cores,
                pinned ? coresBusy : 0.0, rss / 1024.0, static_cast<double>(frames - lastFrames) / wall / options.pads, live, options.pads,
                static_cast<unsigned long long>(freezesSoFar), bench::threadCount());
    std::fflush(stdout);
    if (!warm && elapsed >= options.warmupSeconds) {
      warm = true;
      warmCpu = cpu;
      warmAt = std::chrono::duration<double>(now - begin).count();
      warmRss = rss;
      for (auto& sink : sinks) sink->startCountingFreezes();
      phones.sample();
      warmCoreTicks = coreTicks;
      warmEdgeTicks = ticksOf(mediaEdges());
    }
    if (warm) maxRss = std::max(maxRss, rss);
    endRss = rss;
    lastCpu = cpu;
    lastCoreTicks = coreTicks;
    lastAt = now;
    lastFrames = frames;
  }
  const double measured = std::chrono::duration<double>(Clock::now() - begin).count() - warmAt;
  uint64_t freezes = 0, frames = 0, fewestFrames = UINT64_MAX, mostFrames = 0;
  int64_t longestGapMs = 0;
  std::vector<int64_t> gaps;
  for (const auto& sink : sinks) {
    if (sink->frames() > 0) gaps.push_back(sink->longestGapMs());
    freezes += sink->freezes();
    frames += sink->frames();
    fewestFrames = std::min(fewestFrames, sink->frames());
    mostFrames = std::max(mostFrames, sink->frames());
    longestGapMs = std::max(longestGapMs, sink->longestGapMs());
  }
  const auto cost = phones.perPhoneSince(measured);
  const auto endCoreTicks = split.coreTicks();
  const long long coreTotal = endCoreTicks.second - warmCoreTicks.second;
  const long long edgeTicks = ticksOf(mediaEdges()) - warmEdgeTicks;
  std::printf("after warm-up: cpu %.1f %% of %d core(s), freezes %llu, longest gap %lld ms, frames %llu\n",
              100.0 * (cpuSeconds() - warmCpu) / measured / cores, cores, static_cast<unsigned long long>(freezes),
              static_cast<long long>(longestGapMs), static_cast<unsigned long long>(frames));
  if (pinned && coreTotal > 0)
    std::printf("the measured cores were busy %.1f %% in all (this process and anything else on them)\n",
                100.0 * static_cast<double>(endCoreTicks.first - warmCoreTicks.first) / coreTotal);
  std::printf("longest gap per live preview: %s\n", gapSummary(gaps).c_str());
  std::printf("frames per preview: fewest %llu, mean %.0f, most %llu; threads %d\n",
              static_cast<unsigned long long>(fewestFrames), static_cast<double>(frames) / options.pads,
              static_cast<unsigned long long>(mostFrames), bench::threadCount());
  std::printf("rss MB: at warm-up %.1f, max %.1f, end %.1f\n", warmRss / 1024.0, maxRss / 1024.0, endRss / 1024.0);
  // The Velk route's phones are one answerer process of the emulator, not phone-media children.
  if (cost.phones > 0)
    std::printf("emulated phones: %d running, per phone cpu %.1f %% of one core, rss %.1f MB, pss %.1f MB\n",
                cost.phones, cost.cpuPercent, cost.rssKb / 1024.0, cost.pssKb / 1024.0);

  const auto edges = mediaEdges();
  if (!edges.empty())
    std::printf("media edges: %zu process(es), cpu %.1f %% of one core in all\n", edges.size(),
                100.0 * static_cast<double>(edgeTicks) / sysconf(_SC_CLK_TCK) / measured);

  int silent = 0;
  for (size_t i = 0; i < pads.size(); ++i) {
    if (sinks[i]->frames() > 0) continue;
    if (++silent > 10) break;
    const Json::Value events = emulator.phoneEvents(pads[i]);
    if (events.isArray())
      std::printf("no frame from %s; its phone reported %u events\n", pads[i].c_str(), events.size());
    else
      std::printf("no frame from %s; it has no phone\n", pads[i].c_str());
  }

  batch->stopAll();
  for (size_t i = 0; i < pads.size(); ++i) batch->setVideoSink(pads[i], nullptr);
  batch->setBatchControlObserver(nullptr);
  batch.reset();
  // As the engine's teardown does: the cloud-rendering library's threads end.
  if (options.route == "velk") corvane::VelksdkManager::getInstance().uninitialize();
  return 0;
}
