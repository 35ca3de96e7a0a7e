// Many phones started and stopped again and again against the emulator: every
// session's threads and descriptors go again, and each start gets its picture.
#include "client/p2p/WebrtcClient.h"
#include "core/media/WebrtcEngine.h"
#include "rtc/TaskThread.h"
#include "support/CountingSink.h"
#include "support/Emulator.h"
#include "support/RecordingObserver.h"
#include "support/TestRoomServer.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

namespace corvane {
namespace {

using namespace std::chrono;
using test::TestRoomServer;

int entriesIn(const char* folder) {
  int count = 0;
  if (DIR* dir = opendir(folder)) {
    while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}

int threads() { return entriesIn("/proc/self/task"); }
int descriptors() { return entriesIn("/proc/self/fd") - 1; }  // less the one reading the folder

int envOr(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

TEST(WebrtcClientCyclesTest, EightPhonesFiftyTimesLeaveNoThreadOrDescriptorBehind) {
  const int phones = envOr("P2P_CYCLE_PHONES", 8);
  const int cycles = envOr("P2P_CYCLES", 50);
  std::vector<std::string> pads;
  for (int i = 0; i < phones; ++i) pads.push_back("CYC" + std::to_string(1000 + i));
  test::Emulator emulator(pads);
  ASSERT_TRUE(emulator.ok());
  WebrtcEngine* engine = WebrtcEngine::getInstance();
  auto call = [&](auto&& f) { return engine->signaling_thread()->blockingCall(f); };

  std::mutex mutex;
  std::vector<double> firstFrameMs;
  std::atomic<int> failures{0};
  // One start and stop of one phone; true when its picture came.
  auto cycle = [&](const std::string& pad) {
    const auto token = emulator.applyToken(pad);
    if (!token.ok) return false;
    test::RecordingObserver observer;
    test::CountingSink sink;
    PhoneConfig config;
    config.padCode = pad;
    const auto started = steady_clock::now();
    auto made = call([&] {
      auto made = WebrtcClient::create(config);
      made->setSessionObserver(&observer);
      made->setVideoSink(&sink);
      made->start(token.appId, token.roomCode, token.roomToken, "user", token.signalServer, token.stuns, token.turns);
      return made;
    });
    if (!made) return false;
    auto client = *made;
    const bool framed = sink.waitFrames(1, seconds(60));
    const double ms = duration<double, std::milli>(steady_clock::now() - started).count();
    call([&] {
      client->stop();
      client->setSessionObserver(nullptr);
      client->setVideoSink(nullptr);
      client.reset();
    });
    if (framed) {
      std::lock_guard<std::mutex> lock(mutex);
      firstFrameMs.push_back(ms);
    }
    return framed;
  };

  // One round first: the engine's threads, the decoders and the sound device exist from now on.
  ASSERT_TRUE(cycle(pads[0]));
  const int baseThreads = threads();
  const int baseDescriptors = descriptors();
  firstFrameMs.clear();

  std::vector<std::thread> runners;
  for (const auto& pad : pads)
    runners.emplace_back([&, pad] {
      for (int i = 0; i < cycles; ++i)
        if (!cycle(pad)) ++failures;
    });
  for (auto& runner : runners) runner.join();

  EXPECT_EQ(failures.load(), 0);
  // Threads of the layer end after the last session has let go of them.
  EXPECT_TRUE(TestRoomServer::waitFor([&] { return threads() <= baseThreads; }, seconds(60)))
      << threads() << " threads against " << baseThreads;
  EXPECT_TRUE(TestRoomServer::waitFor([&] { return descriptors() <= baseDescriptors; }, seconds(60)))
      << descriptors() << " descriptors against " << baseDescriptors;

  std::sort(firstFrameMs.begin(), firstFrameMs.end());
  ASSERT_FALSE(firstFrameMs.empty());
  const auto at = [&](double q) { return firstFrameMs[std::min(firstFrameMs.size() - 1, size_t(q * firstFrameMs.size()))]; };
  std::cout << "first frame over " << firstFrameMs.size() << " starts: p50 " << at(0.5) << " ms, p95 " << at(0.95)
            << " ms, max " << firstFrameMs.back() << " ms; threads " << threads() << "/" << baseThreads
            << ", descriptors " << descriptors() << "/" << baseDescriptors << "\n";
}

}  // namespace
}  // namespace corvane
