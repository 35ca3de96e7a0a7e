// bench_vorn_preview_legs [legs]: that many batch-preview legs (small tier,
// no publishing, shard factories) against the emulator's Vorn edge; prints how
// long until every leg has its first frame, the process's peak RSS and the
// CPU time it spent. Run inside a loopback-only namespace (scripts/run-tests
// does so for tests; by hand: unshare -n, lo up, ORVO_ICE_LOCAL_ADDRESSES=127.0.0.1).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "EmulatorRun.h"
#include "client/vorn/VornRtcClient.h"
#include "core/engine/AESUtil.h"
#include "core/engine/ConfigUtil.h"
#include "vorn/VornJson.h"

namespace {

using namespace corvane;
using Clock = std::chrono::steady_clock;

std::string accessInfo(const std::string& base, const std::string& room) {
  Json::Value info(Json::objectValue);
  info["base_url"] = base;
  info["token"] = "vt-bench";
  info["refresh_token"] = "vr-bench";
  info["expires_at"] = Json::Int64(4102444800000);
  info["room_id"] = room;
  info["uid"] = "u-bench";
  return AESUtil::Base64Encode(vornWriteCompact(info));
}

// Scans for the kernel's high-water mark of resident memory, so a peak between two calls still
// counts. atol skips the padding after the label and stops at the unit; the result is in kB, or 0
// if the line is not found.
long peakRssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// User plus system time of all threads in the process, so the difference between two calls can
// exceed the wall time that passed.
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi turns text that is not a number into 0; the wait loop then ends on its first pass, since
  // 0 of 0 legs are connected.
  const int count = argc > 1 ? std::atoi(argv[1]) : 50;
  // The last argument 0 leaves a value already set by the caller in place.
  setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
  fakes::EmulatorRun emulator;
  if (!emulator.start(VORN_BENCH_FIXTURE)) {
    std::fprintf(stderr, "emulator did not start\n");
    return 1;
  }
  ConfigUtil::instance()->setCaFile(emulator.address("caFile"));
  const std::string base = emulator.address("vorn");

  std::vector<std::shared_ptr<VornRtcClient>> legs;
  const double cpuBefore = cpuSeconds();
  const auto started = Clock::now();
  for (int i = 0; i < count; ++i) {
    PhoneConfig config;
    // Each leg needs its own pad code, which also serves as its room id: the default 50 legs run
    // from PRE1000 to PRE1049.
    config.padCode = "PRE" + std::to_string(1000 + i);
    auto leg = std::make_shared<VornRtcClient>(config);
    leg->setPublishOffered(false);
    leg->setInitialStreamTier("small");
    leg->setPreview(true);
    leg->setUseShardFactory(true);
    leg->initCallbackContext();
    leg->start("", "", "", "", accessInfo(base, config.padCode), "", "");
    legs.push_back(leg);
  }
  int connected = 0;
  auto lastReport = Clock::now();
  while (Clock::now() - started < std::chrono::seconds(120)) {
    // Recounted from zero on each pass, as the loop polls every leg again.
    connected = 0;
    for (const auto& leg : legs) connected += leg->firstFrameSeen() ? 1 : 0;
    if (connected == count) break;
    if (Clock::now() - lastReport > std::chrono::seconds(5)) {
      std::printf("  %d of %d legs have a picture\n", connected, count);
      lastReport = Clock::now();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // After the 120 s limit the run goes on with the legs it has, so the figures below may cover
  // fewer than count.
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::printf("preview legs: %d of %d with a first frame after %.2f s\n", connected, count, seconds);
  // Streaming for ten seconds: the steady cost.
  const double cpuConnected = cpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  // Measured over ten seconds, so times 10 gives percent of one core: 2.5 CPU seconds become 25 %.
  const double cpuSteady = cpuSeconds() - cpuConnected;
  std::printf("cpu: %.2f s to connect, %.1f %% of one core while streaming; peak rss %ld MiB\n",
              cpuConnected - cpuBefore, cpuSteady * 10.0, peakRssKb() / 1024);
  for (auto& leg : legs) leg->stop();
  legs.clear();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // 0 when every leg had a frame, 2 when some did not; 1 is kept for an emulator that failed to
  // start.
  return connected == count ? 0 : 2;
}
