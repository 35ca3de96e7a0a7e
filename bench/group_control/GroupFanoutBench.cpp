// The time from the master's own agent to the fiftieth follower's agent for one
// input of the master, over 1,000 inputs: group control sends each on the group
// room's socket of the emulator, which hands it to all 51 members; every member
// is a socket of this process that stamps its arrival. Also: how long
// isEventSyncMaster takes while the group token request hangs.
//
//   build/bin/bench_group_fanout [taps]
#include "corvane/GroupControl.h"

#include "EmulatorRun.h"
#include "core/engine/ConfigUtil.h"
#include "core/http/Websocket.h"

#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <thread>
#include <unistd.h>

using namespace corvane;
using Clock = std::chrono::steady_clock;

namespace {

// The fiftieth follower is the last agent opened, which main() reads as agents.back().
constexpr int kFollowers = 50;

// One member pad's agent: stamps the arrival of each numbered input.
class Agent : public WebsocketMessageObserver {
 public:
  // The executor runs each socket task at once on the thread that hands it over, so no queueing
  // delay is added to the arrival stamps.
  Agent() : socket_(this, [](Websocket::Task task) { task(); }) {}
  void open(const std::string& url) {
    socket_.setUrl(url);
    socket_.start();
  }
  bool connected() const { return socket_.isConnected(); }
  void OnOpen() override {}
  void OnClose() override {}
  void OnFail() override {}
  void OnMessage(const std::string& text) override {
    Json::Value frame, input;
    // The payload is JSON within JSON: the frame's "data" is a string that is parsed again to
    // reach "seq". Text that fails either parse is ignored.
    if (!Json::Reader().parse(text, frame) || !Json::Reader().parse(frame["data"].asString(), input)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    arrivals_[input["seq"].asInt()] = Clock::now();
    changed_.notify_all();
  }
  // Returns at once if the input has already arrived, since the predicate checks the map before
  // waiting. On timeout it returns false and leaves `at` untouched.
  bool waitFor(int seq, Clock::time_point& at, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, limit, [&] { return arrivals_.count(seq) > 0; })) return false;
    at = arrivals_[seq];
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<int, Clock::time_point> arrivals_;
  // Declared last so that it is destroyed first, while the mutex and map its callbacks use still
  // exist.
  Websocket socket_;
};

// Writes the account and one device per pad for the emulator. The process id in the name keeps
// concurrent runs apart.
std::string writeFixture(const std::vector<std::string>& pads) {
  Json::Value fixture;
  Json::Value account;
  account["userId"] = 20001;
  account["mobilePhone"] = "bench@orvo.test";
  account["password"] = "x";
  account["sessionToken"] = "session-token-20001";
  fixture["accounts"].append(account);
  for (const auto& pad : pads) {
    Json::Value device;
    device["padCode"] = pad;
    device["userId"] = 20001;
    device["streamType"] = 2;
    device["status"] = 1;
    device["cvmStatus"] = 100;
    fixture["devices"].append(device);
  }
  const std::string path = "/tmp/bench-group-fixture-" + std::to_string(getpid()) + ".json";
  std::ofstream(path) << Json::writeString(Json::StreamWriterBuilder(), fixture);
  return path;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Needs at least one value. Percentiles are picked by index from the sorted copy: with 1,000
// values p50 is element 500, counted from zero, and no interpolation takes place.
void report(const char* what, std::vector<double> values) {
  std::sort(values.begin(), values.end());
  auto at = [&](double q) { return values[std::min(values.size() - 1, static_cast<size_t>(q * values.size()))]; };
  std::printf("%s: n=%zu p50=%.3f ms p95=%.3f ms max=%.3f ms\n", what, values.size(), at(0.5), at(0.95),
              values.back());
}

// Replaces the token request with a callback that reports its entry and then blocks on the gate,
// so the queries are timed while the request is pending. The callback must run only once, as a
// second set_value() on `entered` would throw.
void hungTokenQueries() {
  std::promise<void> entered, release;
  std::shared_future<void> gate = release.get_future().share();
  GroupControl control([&entered, gate](const std::string&, const std::vector<std::string>&, const std::string&,
                                        std::string& reply) {
    entered.set_value();
    gate.wait();
    reply = "{}";
    return 0;
  });
  control.setEventSyncMaster("M");
  BatchPhoneConfig config;
  config.streamType = 2;
  config.podIdList = {"M", "F"};
  control.startEventSync(config);
  // Without this wait the timing could begin before the request has started to hang.
  entered.get_future().wait();
  std::vector<double> times;
  for (int i = 0; i < 10000; ++i) {
    const auto begin = Clock::now();
    if (!control.isEventSyncMaster("M")) std::printf("unexpected answer\n");
    times.push_back(ms(Clock::now() - begin));
  }
  report("isEventSyncMaster during a hung group token request", times);
  // Lets the blocked callback finish before `control` is destroyed at the end of the function.
  release.set_value();
}

}  // namespace

int main(int argc, char** argv) {
  // At least one tap, so that report() has a value to work on.
  const int taps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  hungTokenQueries();

  std::vector<std::string> pads = {"MASTER"};
  // Adding 100 and dropping the first digit pads to two places: 1 becomes "101" and then F01, 50
  // becomes F50.
  for (int i = 1; i <= kFollowers; ++i) pads.push_back("F" + std::to_string(100 + i).substr(1));
  fakes::EmulatorRun emulator;
  if (!emulator.start(writeFixture(pads))) return std::printf("emulator did not start\n"), 1;
  ConfigUtil::instance()->setSdkHost(emulator.address("sdkHttp"));

  GroupControl control;
  BatchPhoneConfig config;
  config.token = "session-token-20001";
  config.userId = "20001";
  config.streamType = 2;
  config.podIdList = pads;
  control.startEventSync(config);
  const Json::Value connects = emulator.waitForJournal("kind=ws&service=signalling",
                                                       [](const Json::Value& e) { return e.size() >= 1; });
  if (connects.empty()) return std::printf("group room not joined\n"), 1;
  // The path comes from the group's own connection in the journal, so the agents join the very
  // room that it joined.
  const std::string room = "ws://" + emulator.address("signalling") + connects[0]["path"].asString();

  std::vector<std::unique_ptr<Agent>> agents;
  for (const auto& pad : pads) {
    agents.push_back(std::make_unique<Agent>());
    agents.back()->open(room + "?padCode=" + pad);
  }
  for (const auto& agent : agents)
    while (!agent->connected()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  // The group's own socket is open once an input arrives.
  Clock::time_point at;
  // Warm-up inputs count down from -1, so they cannot be mistaken for the measured ones, which
  // start at 1. A new one is sent whenever 100 ms pass without the master's agent seeing the last.
  int seq = 0;
  do {
    control.sendRoomMessage("{\"seq\":" + std::to_string(--seq) + "}");
  } while (!agents.front()->waitFor(seq, at, std::chrono::milliseconds(100)));

  std::vector<double> lastVsMaster, lastVsSend;
  for (int i = 1; i <= taps; ++i) {
    const auto sent = Clock::now();
    control.sendRoomMessage("{\"seq\":" + std::to_string(i) + ",\"touchType\":\"gesture\"}");
    Clock::time_point master, last;
    // Both arrivals are awaited before the next input is sent, so inputs do not queue behind one
    // another. An input missing for 10 s at either agent ends the run with an error.
    if (!agents.front()->waitFor(i, master, std::chrono::seconds(10)) ||
        !agents.back()->waitFor(i, last, std::chrono::seconds(10)))
      return std::printf("input %d lost\n", i), 1;
    // The first figure is the spread within the fan-out alone; the second also includes the way
    // from the sender through the emulator.
    lastVsMaster.push_back(ms(last - master));
    lastVsSend.push_back(ms(last - sent));
  }
  report("50th follower after the master's agent", lastVsMaster);
  report("50th follower after the send", lastVsSend);
  control.stopEventSync();
  control.isEventSync();
  return 0;
}
