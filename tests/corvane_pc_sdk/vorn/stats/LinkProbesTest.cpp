/*
 * Drives VornLinkProbes through a fake leg and judges it by the lines it logs and the statistics
 * requests it makes. Starting the first-frame probe queues its ticks in the fake timer; a tick
 * that still applies requests a report, and the callback logs the inbound video entries. The test
 * decides when ticks run, so 90 seconds of probing take no real time. Environment variables switch
 * the probes and must be set before the probe starts. The last cases also call the collectors
 * directly on built reports.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "StatsBuilders.h"
#include "probe/FirstFrameProbeCollector.h"
#include "probe/LinkProbeCollector.h"
#include "probe/VornLinkProbes.h"

namespace {

using namespace corvane;
using namespace vornstatstest;

// The SDK log, kept for the test.
class LogLines {
 public:
  // The ring keeps the newest 2000 lines. The default logger is saved here, before the body
  // replaces it.
  LogLines() : ring_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(2000)), previous_(spdlog::default_logger()) {
    auto logger = std::make_shared<spdlog::logger>("probe-test", ring_);
    // With the bare message as pattern, no time or level is mixed into the text that the tests
    // search.
    logger->set_pattern("%v");
    spdlog::set_default_logger(logger);
  }
  // Puts the old logger back so that later tests do not log into this ring.
  ~LogLines() { spdlog::set_default_logger(previous_); }
  std::vector<std::string> containing(const std::string& text) const {
    std::vector<std::string> out;
    // Formatted lines end with the platform's line break, which is stripped so that whole lines
    // can be compared.
    for (auto line : ring_->last_formatted()) {
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      if (line.find(text) != std::string::npos) out.push_back(line);
    }
    return out;
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> ring_;
  std::shared_ptr<spdlog::logger> previous_;
};

// Holds an environment variable for one scope; a null value makes sure it is unset. The destructor
// unsets the variable and does not bring back an earlier value.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() { unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive the guard; the tests pass string literals.
  const char* name_;
};

// A leg in virtual time: timer tasks wait until the test fires them, posted
// steps run at once, statistics come from the test's report.
struct FakeLeg {
  // The owner pointer stands for the life of the leg: resetting it makes the leg gone for the
  // probes. The hooks capture `this`, so a FakeLeg must stay where it was built.
  explicit FakeLeg(const std::string& pad) : owner(std::make_shared<int>(0)) {
    VornLinkProbes::Leg leg;
    leg.owner = owner;
    leg.padCode = pad;
    leg.addTimerTask = [this](int delayMs, std::function<void()> task) { timer.push_back({delayMs, std::move(task)}); };
    leg.post = [](std::function<void()> task) { task(); };
    leg.firstFrameArrived = [this] { return firstFrame; };
    leg.stoppedOrTerminated = [this] { return stopped; };
    leg.terminatedOrDestroying = [this] { return terminated; };
    leg.requestStats = [this](rtc::StatsCallback done) {
      // Counted before the peer check, so a request that fails for lack of a peer still shows up
      // in the tests.
      ++requests;
      if (!hasPeer) return false;
      // The callback gets a copy of the report as it is now, and it runs before this hook returns.
      done(std::make_shared<rtc::StatsReport>(stats));
      return true;
    };
    probes = VornLinkProbes::create(std::move(leg));
  }
  // Fires the timer tasks due up to `ms` after the start.
  void runUntil(int ms) {
    // Looks only at the front, so tasks must be queued in order of their delay, which is read as
    // time since the start. Each task is removed before it runs, so it may queue another.
    while (!timer.empty() && timer.front().first <= ms) {
      auto task = std::move(timer.front().second);
      timer.pop_front();
      task();
    }
  }

  std::shared_ptr<int> owner;
  std::shared_ptr<VornLinkProbes> probes;
  std::deque<std::pair<int, std::function<void()>>> timer;
  rtc::StatsReport stats = report({stats_in("IN-v", "video", 1, 2, 0.0), stats_in("IN-a", "audio", 5, 5, 0.0)});
  bool firstFrame = false;
  bool stopped = false;
  bool terminated = false;
  bool hasPeer = true;
  int requests = 0;

  static rtc::Stats stats_in(const char* id, const char* kind, int64_t lost, uint64_t nacks, double jitter) {
    return vornstatstest::stats(id, "inbound-rtp",
                                {{"kind", s(kind)}, {"packetsLost", i(lost)}, {"nackCount", u(nacks)}, {"jitter", d(jitter)}});
  }
};

TEST(VornLinkProbesTest, SwitchesTable) {
  struct Row {
    const char* probe;
    const char* healthPad;
    bool firstFrame;
    int ticks;
  };
  // Only the exact value "1" turns on the general probe, with 12 ticks, and only while no frame
  // has arrived. A matching health pad gives 90 ticks whatever the switch or the frame says;
  // another pad's name changes nothing.
  const Row rows[] = {{"1", nullptr, false, 12},     {"1", nullptr, true, 0},   {"true", nullptr, false, 0},
                      {"11", nullptr, false, 0},     {nullptr, nullptr, false, 0}, {nullptr, "P1", true, 90},
                      {"0", "P1", false, 90},        {"1", "P9", false, 12},    {nullptr, "P9", false, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.probe ? row.probe : "-") + " / " + (row.healthPad ? row.healthPad : "-"));
    ScopedEnv probe("VORN_FIRST_FRAME_PROBE", row.probe);
    ScopedEnv health("VORN_FRAME_HEALTH_PAD", row.healthPad);
    EXPECT_EQ(VornLinkProbes::firstFrameProbeTicks("P1", row.firstFrame), row.ticks);
  }
  ScopedEnv link("VORN_LINK_PROBE", "1");
  EXPECT_TRUE(VornLinkProbes::linkProbeEnabled());
  // This second guard overwrites the first one's value for the same variable.
  ScopedEnv off("VORN_LINK_PROBE", "yes");
  EXPECT_FALSE(VornLinkProbes::linkProbeEnabled());
}

TEST(VornLinkProbesTest, GeneralProbeStopsWhenTheFirstFrameArrives) {
  ScopedEnv probe("VORN_FIRST_FRAME_PROBE", "1");
  LogLines log;
  FakeLeg leg("P1");
  leg.probes->startFirstFrameProbe();
  ASSERT_EQ(leg.timer.size(), 12u);
  // All ticks are queued at the start, one per second, instead of each tick queuing the next.
  for (size_t n = 0; n < leg.timer.size(); ++n) EXPECT_EQ(leg.timer[n].first, int(n + 1) * 1000);
  leg.runUntil(3000);
  // The ticks at 1, 2 and 3 seconds have run. The other nine still fire, but they see the frame
  // and make no request.
  leg.firstFrame = true;
  leg.runUntil(12000);
  const auto lines = log.containing("VORN first-frame probe");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("VORN first-frame probe t=1000ms pad=P1 {"), std::string::npos) << lines[0];
  EXPECT_NE(lines[2].find("t=3000ms"), std::string::npos);
  EXPECT_NE(lines[0].find(R"("type":"inbound-rtp")"), std::string::npos) << "the video entry as JSON";
  EXPECT_EQ(lines[0].find("IN-a"), std::string::npos) << "audio is not logged";
  EXPECT_EQ(leg.requests, 3);
}

TEST(VornLinkProbesTest, HealthPadLogsNinetyTicksEvenWithFrames) {
  ScopedEnv health("VORN_FRAME_HEALTH_PAD", "P1");
  LogLines log;
  FakeLeg watched("P1");
  FakeLeg other("P2");
  watched.firstFrame = true;
  watched.probes->startFirstFrameProbe();
  other.probes->startFirstFrameProbe();
  EXPECT_TRUE(other.timer.empty());
  watched.runUntil(100'000);
  EXPECT_EQ(log.containing("pad=P1").size(), 90u);
  EXPECT_NE(log.containing("pad=P1").back().find("t=90000ms"), std::string::npos);
  // Tick 91 is called directly, past the timer. It must make no request, so the tick itself checks
  // the limit of 90.
  watched.probes->firstFrameProbeTick(91);
  EXPECT_EQ(watched.requests, 90);
}

TEST(VornLinkProbesTest, GoneStoppedOrPeerlessLegsLogNothing) {
  ScopedEnv probe("VORN_FIRST_FRAME_PROBE", "1");
  LogLines log;
  {
    FakeLeg leg("P1");
    leg.probes->startFirstFrameProbe();
    // The leg goes away while its ticks are still queued, so each tick must notice that on its
    // own.
    leg.owner.reset();
    leg.runUntil(12000);
    EXPECT_EQ(leg.requests, 0) << "a gone leg";
  }
  {
    FakeLeg leg("P1");
    leg.stopped = true;
    leg.probes->firstFrameProbeTick(1);
    EXPECT_EQ(leg.requests, 0) << "a stopped leg";
  }
  {
    FakeLeg leg("P1");
    // Both probes ask once and are refused, which gives two requests and no log line.
    leg.hasPeer = false;
    leg.probes->firstFrameProbeTick(1);
    leg.probes->probeLinkQuality();
    EXPECT_EQ(leg.requests, 2);
  }
  {
    FakeLeg leg("P1");
    leg.terminated = true;
    leg.probes->probeLinkQuality();
    EXPECT_EQ(leg.requests, 0) << "a terminated leg";
  }
  {
    FakeLeg leg("P1");
    // The request succeeds, but with only an audio stream there is no video entry to log.
    leg.stats = report({FakeLeg::stats_in("IN-a", "audio", 1, 1, 0)});
    leg.probes->firstFrameProbeTick(1);
    EXPECT_EQ(leg.requests, 1);
  }
  // One log spans all the legs above, so this single check covers every case.
  EXPECT_TRUE(log.containing("VORN").empty());
}

TEST(VornLinkProbesTest, LinkSampleSumsTheVideoStreams) {
  LogLines log;
  FakeLeg leg("P3");
  // Lost is 3 + 2 and nack is 4 + 1. Jitter of 10.9 ms and 20.9 ms is cut to 10 and 20 first;
  // cutting the sum of 31.8 would give 31. The audio stream must not count, and the video stream
  // without counters adds nothing.
  leg.stats = report({FakeLeg::stats_in("IN-big", "video", 3, 4, 0.0109), FakeLeg::stats_in("IN-small", "video", 2, 1, 0.0209),
                      FakeLeg::stats_in("IN-a", "audio", 100, 100, 1.0),
                      stats("IN-x", "inbound-rtp", {{"kind", s("video")}})});
  leg.probes->probeLinkQuality();
  EXPECT_EQ(log.containing("VORN LINK"),
            (std::vector<std::string>{"VORN LINK pad=P3 rtt=-1ms lost=5 nack=5 jitter=30ms"}))
      << "no nominated pair; jitter truncated per stream (10 + 20)";

  // Only the nominated pair counts. Its 0.0425 s is 42.5 ms, cut to 42.
  leg.stats.add(stats("CP1", "candidate-pair", {{"nominated", V(true)}, {"currentRoundTripTime", d(0.0425)}}));
  leg.stats.add(stats("CP2", "candidate-pair", {{"nominated", V(false)}, {"currentRoundTripTime", d(0.5)}}));
  const auto link = LinkProbeCollector::measure(leg.stats);
  EXPECT_EQ(link.rttMs, 42);
}

TEST(VornLinkProbesTest, StatsJsonFormKeepsEveryMember) {
  // One member for each value type, with a negative count to show that the sign survives.
  const Json::Value json = FirstFrameProbeCollector::toJson(
      stats("IN", "inbound-rtp", {{"kind", s("video")}, {"packetsLost", i(-1)}, {"framesDecoded", u(7)},
                                  {"jitter", d(0.5)}, {"active", V(true)}}));
  EXPECT_EQ(json["id"], "IN");
  EXPECT_EQ(json["type"], "inbound-rtp");
  EXPECT_EQ(json["packetsLost"], -1);
  EXPECT_EQ(json["framesDecoded"].asInt(), 7);
  EXPECT_EQ(json["jitter"], 0.5);
  EXPECT_EQ(json["active"], true);
}

}  // namespace
