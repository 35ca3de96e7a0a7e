// Cloud-rendering sessions against the emulator, by hand:
//   bench_velk_sessions streams [count] [seconds]  one multi-stream session of
//       count lite streams (288x512, 1 fps); frames per stream, CPU, RSS,
//       threads and the teardown time.
//   bench_velk_sessions cycles [count]  create, connect and destroy a session
//       count times; threads, descriptors and RSS before and after.
// Run as root inside `unshare -n` with lo up and ORVO_ICE_LOCAL_ADDRESSES=127.0.0.1.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VelkEmulator.h"
#include "core/session/session_core.h"
#include "rtc/TaskThread.h"

namespace {

using velksdk::test::VelkEmulator;
using Clock = std::chrono::steady_clock;

// One reading of this process from /proc. cpu_s is a running total since the process started, so
// callers subtract two readings; the other fields are levels at the moment of reading. A field
// whose source cannot be read stays 0.
struct ProcessFacts {
  long threads = 0;
  long rss_kb = 0;
  long fds = 0;
  double cpu_s = 0;
};

ProcessFacts Facts() {
  ProcessFacts facts;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // 8 is the length of "Threads:" and 6 that of "VmRSS:"; stol skips the blanks that follow and
    // stops at the unit.
    if (line.rfind("Threads:", 0) == 0) facts.threads = std::stol(line.substr(8));
    if (line.rfind("VmRSS:", 0) == 0) facts.rss_kb = std::stol(line.substr(6));
  }
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++facts.fds;
    closedir(dir);
    facts.fds -= 3;  // ".", ".." and the listing itself
  }
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The second field is the program's name in brackets and may itself hold spaces or brackets, so
  // fields are counted from the last closing bracket. The two characters skipped are that bracket
  // and the space after it.
  const size_t close = text.rfind(')');
  std::vector<std::string> fields;
  std::string field;
  for (size_t i = close + 2; i < text.size(); ++i) {
    if (text[i] == ' ') {
      fields.push_back(field);
      field.clear();
    } else {
      field += text[i];
    }
  }
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  // fields[0] is the third field of the stat line, the state, so indexes 11 and 12 are fields 14
  // and 15, user and system time in clock ticks. At 100 ticks a second, 250 and 50 ticks make 3.0
  // seconds.
  if (fields.size() > 13) facts.cpu_s = (std::stod(fields[11]) + std::stod(fields[12])) / tick;
  return facts;
}

// Counts session events by kind, under a lock because they may be reported on another thread than
// the one that waits.
class Events : public velksdk::Session::Observer {
 public:
  void onEvent(velksdk::Session::Event event, const char*) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_[event];
    changed_.notify_all();
  }
  void onInstanceEvent(const char*, velksdk::Session::Event, const char*) override {}
  // Counts are never reset, so an event that came before the call is still seen and the wait ends
  // at once. Returns false when ms pass without the count being reached.
  bool Wait(velksdk::Session::Event event, int count, int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return counts_[event] >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<velksdk::Session::Event, int> counts_;
};

// Counts frames by stream id. A stream gets an entry only with its first frame, so the size of the
// map is the number of streams that delivered something.
class Frames : public velksdk::VideoFrameObserver {
 public:
  void OnFrame(const rtc::VideoFrame&, std::string streamId, int) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_[streamId];
  }
  std::map<std::string, int> Counts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, int> counts_;
};

// One session core on its worker thread, as the session interface runs it.
class Session {
 public:
  // The core is made and set up on the worker thread, and blockingCall returns only when that is
  // done, so Access can use core_ as soon as the constructor ends. A null frames leaves the
  // session without a video observer.
  Session(const std::string& id, int streams, std::shared_ptr<velksdk::VideoFrameObserver> frames)
      : worker_("VelkWorker_" + id), events(std::make_shared<Events>()) {
    worker_.start();
    velksdk::VelkSessionConfig config;
    config.concurrentStreamingInstances = streams;
    worker_.blockingCall([&] {
      core_ = std::make_shared<velksdk::SessionCore>(id, config, &worker_);
      core_->Init();
      core_->SetObserver(events);
      if (frames) core_->SetRemoteVideoFrameObserver(frames);
    });
  }
  // ids must not be empty, since the first one names the token. More than one id asks for a
  // multi-stream session, and each id gets its own token: "lite-0" goes with "token-lite-0".
  void Access(const std::vector<std::string>& ids) {
    worker_.blockingCall([&] {
      auto params = std::make_unique<velksdk::AccessParams>(ids.size() > 1 ? velksdk::MULTI_STREAM : velksdk::SINGLE,
                                                            ids, "token-" + ids[0]);
      params->address = VelkEmulator::Shared().Address("velkHttp");
      for (const auto& id : ids) params->token_infos.push_back({"token-" + id, id});
      core_->Access(std::move(params));
    });
  }
  ~Session() {
    // The order matters: the observer is detached before the core stops, this object's hold on the
    // core is dropped on the worker thread, and the worker stops last because the core was given a
    // pointer to it.
    worker_.blockingCall([&] {
      core_->SetObserver(nullptr);
      core_->Stop("SessionCore destroyed");
      core_.reset();
    });
    worker_.stop();
  }

 private:
  rtc::TaskThread worker_;
  std::shared_ptr<velksdk::SessionCore> core_;

 public:
  // Shared with the core as its observer; callers wait on it for the connection.
  std::shared_ptr<Events> events;
};

void Configure(const char* size, int fps) {
  Json::Value settings;
  settings["videoSize"] = size;
  settings["fps"] = fps;
  VelkEmulator::Shared().Control("PUT", "/velk/answerer", settings);
}

// count and seconds must be at least 1: ids[0] and the lowest frame count are read, and the CPU
// time is divided by seconds. Returns 1 when the session does not connect within 60 seconds and 2
// when the slowest stream got too few frames.
int Streams(int count, int seconds) {
  Configure("288x512", 1);
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) ids.push_back("lite-" + std::to_string(i));
  auto frames = std::make_shared<Frames>();
  const ProcessFacts before = Facts();
  auto session = std::make_unique<Session>("lite", count, frames);
  const auto started = Clock::now();
  session->Access(ids);
  if (!session->events->Wait(velksdk::Session::STATE_CONNECTED, 1, 60000)) {
    std::printf("not connected\n");
    return 1;
  }
  const double connectS = std::chrono::duration<double>(Clock::now() - started).count();
  // Read after connecting, so that the CPU figure covers only the streaming span and not the
  // connection set-up.
  const ProcessFacts connected = Facts();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const ProcessFacts after = Facts();
  const auto counts = frames->Counts();
  std::vector<int> perStream;
  // A stream without frames has no entry in counts and goes in as 0, so that it pulls the minimum
  // down instead of being left out.
  for (const auto& id : ids) perStream.push_back(counts.count(id) ? counts.at(id) : 0);
  std::sort(perStream.begin(), perStream.end());
  const int minimum = perStream.front();
  const auto teardown = Clock::now();
  // The destructor blocks until the core has stopped and the worker has ended, so the time around
  // this line is the whole teardown.
  session.reset();
  const double teardownS = std::chrono::duration<double>(Clock::now() - teardown).count();
  const ProcessFacts end = Facts();
  std::printf("streams=%d seconds=%d connect=%.2fs streams_with_frames=%zu frames_per_stream min=%d median=%d max=%d\n",
              count, seconds, connectS, counts.size(), minimum, perStream[perStream.size() / 2], perStream.back());
  std::printf("cpu=%.2f cores rss=%ld MB (before %ld MB) threads=%ld (before %ld) teardown=%.2fs threads_after=%ld\n",
              (after.cpu_s - connected.cpu_s) / seconds, after.rss_kb / 1024, before.rss_kb / 1024, after.threads,
              before.threads, teardownS, end.threads);
  // At 1 fps about one frame a second is due, and five in six are enough: 50 for 60 seconds, and 8
  // for 10 seconds, as the division rounds down.
  return minimum >= 50 * seconds / 60 ? 0 : 2;
}

// Compares the process before and after count sessions that live one at a time. Returns 0 only if
// all of them connected and threads, descriptors and memory stayed within the limits at the end.
int Cycles(int count) {
  Configure("320x240", 30);
  {
    // The first session starts the process-wide parts (media threads, report scheduler).
    Session warm("warm", 1, nullptr);
    warm.Access({"cycle-warm"});
    warm.events->Wait(velksdk::Session::STATE_CONNECTED, 1, 20000);
    // Past the report scheduler's first upload, which loads the TLS stack once.
    std::this_thread::sleep_for(std::chrono::seconds(11));
  }
  // The baseline is read after the warm-up session is gone, so what stays loaded for the whole
  // process does not count as growth.
  const ProcessFacts before = Facts();
  const auto started = Clock::now();
  int connected = 0;
  for (int i = 0; i < count; ++i) {
    Session session("cycle" + std::to_string(i), 1, std::make_shared<Frames>());
    session.Access({"cycle-" + std::to_string(i)});
    // Wait's true adds 1. A session that does not connect in 20 seconds is left uncounted and the
    // loop goes on; the mismatch with count fails the run at the end.
    connected += session.events->Wait(velksdk::Session::STATE_CONNECTED, 1, 20000);
    if ((i + 1) % 10 == 0) {
      // This session is still alive here, so its own threads, descriptors and memory are in the
      // progress line, unlike in the final reading.
      const ProcessFacts now = Facts();
      std::printf("after %d: threads=%ld fds=%ld rss=%ld KB\n", i + 1, now.threads, now.fds, now.rss_kb);
    }
  }
  const ProcessFacts after = Facts();
  std::printf("cycles=%d connected=%d in %.1fs threads %ld->%ld fds %ld->%ld rss %ld->%ld MB (growth %ld KB)\n", count,
              connected, std::chrono::duration<double>(Clock::now() - started).count(), before.threads, after.threads,
              before.fds, after.fds, before.rss_kb / 1024, after.rss_kb / 1024, after.rss_kb - before.rss_kb);
  // Threads and descriptors may differ by two either way. Memory is limited only upwards, to less
  // than 20 MB of growth, so a smaller process passes.
  const bool ok = connected == count && std::labs(after.threads - before.threads) <= 2 &&
                  std::labs(after.fds - before.fds) <= 2 && after.rss_kb - before.rss_kb < 20 * 1024;
  return ok ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Any mode other than "streams" runs the cycles, also when no argument is given. Unless set,
  // streams uses 200 streams for 60 seconds and cycles makes 100 sessions.
  const std::string mode = argc > 1 ? argv[1] : "cycles";
  if (!VelkEmulator::Shared().Ready()) {
    std::printf("emulator: %s\n", VelkEmulator::Shared().Problem().c_str());
    return 1;
  }
  if (mode == "streams") return Streams(argc > 2 ? std::atoi(argv[2]) : 200, argc > 3 ? std::atoi(argv[3]) : 60);
  return Cycles(argc > 2 ? std::atoi(argv[2]) : 100);
}
