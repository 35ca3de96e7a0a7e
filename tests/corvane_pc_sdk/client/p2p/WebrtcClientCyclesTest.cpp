// Many phones started and stopped again and again against the emulator: each
// start gets its picture, every session and its peer connection is released, and
// the process's threads and descriptors come back to their count after the first
// round. The first-frame times are printed (speed goals belong to bench/).
#include "client/p2p/WebrtcClient.h"
#include "core/media/WebrtcEngine.h"
#include "corvane/Diagnostics.h"
#include "rtc/TaskThread.h"
#include "SoundServer.h"
#include "support/CountingSink.h"
#include "support/Emulator.h"
#include "support/RecordingObserver.h"
#include "support/TestRoomServer.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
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

// "name x count" of the live threads, for a failure message.
std::string threadNames() {
  std::map<std::string, int> names;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
      std::string name;
      std::getline(comm, name);
      ++names[name];
    }
    closedir(dir);
  }
  std::string out;
  for (const auto& [name, count] : names) out += name + " x" + std::to_string(count) + "\n";
  return out;
}
int descriptors() { return entriesIn("/proc/self/fd") - 1; }  // less the one reading the folder

// "kind x count" of the open descriptors (socket, pipe, anon_inode:..., files), for a failure message.
std::string descriptorKinds() {
  std::map<std::string, int> kinds;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      char target[512] = {};
      const std::string link = std::string("/proc/self/fd/") + entry->d_name;
      const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      std::string kind = n > 0 ? std::string(target, static_cast<size_t>(n)) : "?";
      const size_t bracket = kind.find(":[");
      if (bracket != std::string::npos) kind = kind.substr(0, bracket);
      ++kinds[kind];
    }
    closedir(dir);
  }
  std::string out;
  for (const auto& [kind, count] : kinds) out += kind + " x" + std::to_string(count) + "\n";
  return out;
}

int envOr(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

TEST(WebrtcClientCyclesTest, EightPhonesFiftyTimesLeaveNoThreadOrDescriptorBehind) {
  const int phones = envOr("P2P_CYCLE_PHONES", 8);
  const int cycles = envOr("P2P_CYCLES", 50);
  std::vector<std::string> pads;
  for (int i = 0; i < phones; ++i) pads.push_back("CYC" + std::to_string(1000 + i));
  rtc::test::SoundServer sound;  // the phones' sound plays here, as on a desktop
  if (!sound.ok()) GTEST_SKIP() << "no sound server of the test's own: " << sound.log();
  test::Emulator emulator(pads);
  ASSERT_TRUE(emulator.ok());
  WebrtcEngine* engine = WebrtcEngine::getInstance();
  // The signalling thread runs for the whole test: a result is always there.
  auto call = [&](auto&& f) {
    if constexpr (std::is_void_v<std::invoke_result_t<decltype(f)>>) {
      engine->signaling_thread()->blockingCall(f);
    } else {
      return *engine->signaling_thread()->blockingCall(f);
    }
  };

  std::mutex mutex;
  std::vector<double> firstFrameMs;
  std::atomic<int> failures{0};
  std::atomic<int> leakedConnections{0};
  // One start and stop of one phone; true when its picture came.
  auto cycle = [&](const std::string& pad) {
    const auto token = emulator.applyToken(pad);
    if (!token.ok) return false;
    test::RecordingObserver observer;
    test::CountingSink sink;
    PhoneConfig config;
    config.padCode = pad;
    const auto started = steady_clock::now();
    auto client = call([&] {
      auto made = WebrtcClient::create(config);
      made->setSessionObserver(&observer);
      made->setVideoSink(&sink);
      made->start(token.appId, token.roomCode, token.roomToken, "user", token.signalServer, token.stuns, token.turns);
      return made;
    });
    const bool framed = sink.waitFrames(1, seconds(60));
    const double ms = duration<double, std::milli>(steady_clock::now() - started).count();
    std::weak_ptr<rtc::PeerConnection> connection = call([&] { return client->peerConnection(); });
    call([&] {
      client->stop();
      client->setSessionObserver(nullptr);
      client->setVideoSink(nullptr);
      client.reset();
    });
    if (!TestRoomServer::waitFor([&] { return connection.expired(); })) {
      ++leakedConnections;
    }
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
  EXPECT_EQ(leakedConnections.load(), 0) << "peer connections still held after their session went";
  const auto sessions = diagnostics::resourceCounters(diagnostics::RtcResource::WebrtcClient);
  EXPECT_EQ(sessions.live, 0u) << "every session was released";
  EXPECT_EQ(sessions.created, static_cast<uint64_t>(phones * cycles + 1));
  // Streaming threads of the last connections end a while after them.
  EXPECT_TRUE(TestRoomServer::waitFor([&] { return threads() <= baseThreads; }, seconds(90)))
      << threads() << " threads against " << baseThreads << ":\n" << threadNames();
  EXPECT_TRUE(TestRoomServer::waitFor([&] { return descriptors() <= baseDescriptors; }, seconds(90)))
      << descriptors() << " descriptors against " << baseDescriptors << ":\n" << descriptorKinds();

  std::sort(firstFrameMs.begin(), firstFrameMs.end());
  ASSERT_FALSE(firstFrameMs.empty());
  const auto at = [&](double q) { return firstFrameMs[std::min(firstFrameMs.size() - 1, size_t(q * firstFrameMs.size()))]; };
  std::cout << "first frame over " << firstFrameMs.size() << " starts: p50 " << at(0.5) << " ms, p95 " << at(0.95)
            << " ms, max " << firstFrameMs.back() << " ms; threads " << threads() << "/" << baseThreads
            << ", descriptors " << descriptors() << "/" << baseDescriptors << "\n";
}

}  // namespace
}  // namespace corvane
