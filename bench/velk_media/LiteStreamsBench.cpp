// 200 lite streams (288x512 at 1 fps) on one connection for 60 s, against the emulator's Velk edge:
// frames per stream, this process's CPU, peak RSS and threads, and the teardown time.
//   unshare -n sh -c 'ip link set lo up && ORVO_ICE_LOCAL_ADDRESSES=127.0.0.1 build/bin/bench_velk_lite_streams'
// VELK_BENCH_STREAMS, VELK_BENCH_SECONDS and VELK_BENCH_SHARED_DECODERS change the run.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <json/value.h>

#include "VelkAnswerer.h"
#include "VelkEmulator.h"

namespace {

using Clock = std::chrono::steady_clock;

// An empty variable counts as unset. Text that is not a number gives 0 from atoi, not the
// fallback.
int EnvInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

// User and system time of all the process's threads since it started, so spans are found by
// subtracting. Seconds of 2 and 1 with 300000 and 200000 microseconds give 3.5.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The key includes its colon, as in "VmRSS:", because the number is parsed from right after it.
// Returns -1 when no line starts with the key.
long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
  return -1;
}

// /proc/self/task holds one directory for each live thread.
size_t Threads() {
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) n += entry.is_directory();
  return n;
}

// Counts frames by stream id under a lock, so main can take a copy while frames still arrive. The
// size kept is that of the latest frame from any stream, and reads "0x0" when none came.
class Counter : public velksdk::VideoFrameObserver {
 public:
  void OnFrame(const rtc::VideoFrame& frame, std::string streamId, int) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++frames_[streamId];
    width_ = frame.width();
    height_ = frame.height();
  }
  std::string Size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::to_string(width_) + "x" + std::to_string(height_);
  }
  std::map<std::string, int> Frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, int> frames_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace

// Connects one client to the emulator with the wanted number of streams, lets it run for the fixed
// span, takes it down and prints one JSON line. Returns 1 when the set-up fails and 2 when a
// stream fell short. VELK_BENCH_SECONDS must be above 0, as the CPU time is divided by it.
int main() {
  using namespace velksdk;
  const int streams = EnvInt("VELK_BENCH_STREAMS", 200);
  const int seconds = EnvInt("VELK_BENCH_SECONDS", 60);
  test::VelkEmulator& emulator = test::VelkEmulator::Shared();
  if (!emulator.Ready()) {
    std::fprintf(stderr, "emulator: %s\n", emulator.Problem().c_str());
    return 1;
  }
  Json::Value settings(Json::objectValue);
  settings["videoSize"] = "288x512";
  settings["fps"] = EnvInt("VELK_BENCH_FPS", 1);
  emulator.Control("PUT", "/velk/answerer", settings);

  std::vector<std::string> ids;
  for (int i = 0; i < streams; ++i) ids.push_back("lite-" + std::to_string(i));
  PeerConnectionConfig config;
  config.nack_delay_opt = true;
  config.audio_enabled = false;
  config.shared_decoder_count = EnvInt("VELK_BENCH_SHARED_DECODERS", 0);
  // Both readings come before the client is made, so they show the process without it; the
  // emulator has already been set up.
  const size_t threadsBefore = Threads();
  const long rssBefore = StatusKb("VmRSS:");
  auto attempt = std::make_unique<test::Attempt>("bench", config);
  auto counter = std::make_shared<Counter>();
  attempt->client->Initialize();
  // Set before the offer goes out, so the first frames to arrive are counted too.
  attempt->client->SetVideoObserver(counter);
  const auto start = Clock::now();
  const double cpuStart = CpuSeconds();
  std::string error;
  // Each step runs only if the one before it succeeded, and the last waits up to 120 seconds for
  // the connection. The error text is passed only to Answer, so it stays empty when the offer
  // fails.
  if (!attempt->Offer(streams) || !attempt->Answer(ids, &error) ||
      !attempt->observer->WaitFor("peer connected", 120000)) {
    std::fprintf(stderr, "not connected: %s\n", error.c_str());
    return 1;
  }
  const double connectS = std::chrono::duration<double>(Clock::now() - start).count();
  // Splits the CPU time in two: connecting is the part since cpuStart, streaming the part from
  // here to the end of the sleep.
  const double cpuConnected = CpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));  // a benchmark: it measures a fixed span
  const double cpuStreaming = CpuSeconds() - cpuConnected;
  const auto frames = counter->Frames();
  // Starts at 0 when the number of streams seen differs from the number asked for, which fails the
  // run even if each wanted stream delivered. Otherwise the large start value gives way to the
  // first real count.
  int least = frames.size() == ids.size() ? INT32_MAX : 0;
  for (const auto& id : ids) least = std::min(least, frames.count(id) ? frames.at(id) : 0);
  const size_t threadsStreaming = Threads();
  // VmHWM is the highest resident size since the process started, so a peak while connecting
  // counts as well.
  const long peakRss = StatusKb("VmHWM:");
  const auto closing = Clock::now();
  // Destroys the client while the clock runs; the thread count printed last is taken after this.
  attempt.reset();
  const double teardownS = std::chrono::duration<double>(Clock::now() - closing).count();
  std::printf("{\"size\":\"%s\",\"streams\":%d,\"seconds\":%d,\"sharedDecoders\":%d,\"connectS\":%.2f,\"streamsWithFrames\":%zu,"
              "\"leastFrames\":%d,\"cpuCoresStreaming\":%.2f,\"cpuSecondsToConnect\":%.2f,\"rssBeforeMb\":%.0f,"
              "\"peakRssMb\":%.0f,\"threadsBefore\":%zu,\"threadsStreaming\":%zu,\"threadsAfter\":%zu,"
              "\"teardownS\":%.2f}\n",
              counter->Size().c_str(), streams, seconds, config.shared_decoder_count, connectS, frames.size(), least,
              cpuStreaming / seconds, cpuConnected - cpuStart, rssBefore / 1024.0, peakRss / 1024.0, threadsBefore,
              threadsStreaming, Threads(), teardownS);
  // Five frames in six seconds are required of the slowest stream, 50 in 60 seconds. The limit
  // does not follow VELK_BENCH_FPS, so a higher rate makes it easier to pass.
  return least >= seconds * 5 / 6 ? 0 : 2;
}
