/*
 * Runs whole sessions against the emulator and checks their statistics, heartbeats, uploaded
 * reports, reconnections and stream switches. A CoreHarness drives the session core on its worker
 * thread; events come back through the recording observer, decoded frames through FrameLog or
 * FrameTimes, and the cloud side's view through the emulator's journal and metrics documents. The
 * answerer's settings and the uploaded records are shared by the tests of the process, so the
 * fixture resets the settings around each test, and lookups are narrowed by instance or journal
 * position. Tests wait for counts of events, since a loaded machine shifts times.
 */
#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "SessionHarness.h"
#include "support/JsonText.h"
#include "core/monitoring/global_report_scheduler.h"
#include "utils/string_util.h"

namespace velksdk::test {
namespace {

using Clock = std::chrono::steady_clock;

VelkEmulator& emulator() { return VelkEmulator::Shared(); }

// Replaces the answerer's settings on the shared emulator. They hold for later sessions too, until
// the next call.
void ConfigureAnswerer(const Json::Value& settings) { emulator().Control("PUT", "/velk/answerer", settings); }

// The full set of settings for an undisturbed stream. Tests change a field or two of this object
// and send it whole, so a field changed earlier returns to its usual value.
Json::Value DefaultMedia() {
  Json::Value settings;
  settings["switchMode"] = "ok";
  settings["rtpDrop"] = 0;
  settings["videoOff"] = false;
  settings["videoSize"] = "320x240";
  settings["fps"] = 30;
  settings["pattern"] = "ball";
  settings["ackDelayMs"] = 0;
  return settings;
}

// Decoded frames by SSRC and the instance each came labelled with, after a mark.
class FrameLog : public VideoFrameObserver {
 public:
  // The SSRC arrives in a signed int. The cast brings back its unsigned value, so an index of -1
  // is filed under 4294967295, the form the session's mapping string is also read into.
  void OnFrame(const rtc::VideoFrame&, std::string streamId, int index) override {
    waiter_.update([&] {
      auto& counts = frames_[static_cast<uint32_t>(index)];
      ++counts[streamId];
      ++since_mark_[static_cast<uint32_t>(index)][streamId];
    });
  }
  // Clears only the counts since the mark. The full log stays, so SsrcOf still finds a stream by a
  // label it carried before a switch.
  void Mark() {
    waiter_.update([&] { since_mark_.clear(); });
  }
  // Frames since the mark on the SSRC labelled id.
  int SinceMark(uint32_t ssrc, const std::string& id) {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    // Looks up with find, because the map's index operator would insert an empty entry for an SSRC
    // or label that never came.
    auto s = since_mark_.find(ssrc);
    if (s == since_mark_.end()) return 0;
    auto c = s->second.find(id);
    return c == s->second.end() ? 0 : c->second;
  }
  int AllSinceMark() {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    int total = 0;
    for (const auto& [ssrc, counts] : since_mark_)
      for (const auto& [id, count] : counts) total += count;
    return total;
  }
  bool WaitSinceMark(uint32_t ssrc, const std::string& id, int count, int ms) {
    return waiter_.waitFor(
        [&] {
          // Both levels are checked before at(), which throws on a missing key. Until the first
          // matching frame the answer is simply no.
          auto s = since_mark_.find(ssrc);
          return s != since_mark_.end() && s->second.count(id) && s->second.at(id) >= count;
        },
        ms);
  }
  // The SSRC first seen labelled id.
  uint32_t SsrcOf(const std::string& id) {
    // Goes through the SSRCs in ascending order and returns 0 when the label never came, so
    // callers that need a stream check for 0 or wait for the instance first.
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    for (const auto& [ssrc, counts] : frames_)
      if (counts.count(id)) return ssrc;
    return 0;
  }
  bool WaitInstances(const std::vector<std::string>& ids, int ms) { return WaitLabelled(frames_, ids, ms); }
  // Counts only frames after Mark, so a label from before a switch cannot satisfy the wait.
  bool WaitInstancesSinceMark(const std::vector<std::string>& ids, int ms) {
    return WaitLabelled(since_mark_, ids, ms);
  }
  // The instances frames came labelled with since the mark.
  std::set<std::string> InstancesSinceMark() {
    // Returns a copy made under the lock, so the caller can go through it while frames keep
    // arriving.
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    std::set<std::string> ids;
    for (const auto& [ssrc, counts] : since_mark_)
      for (const auto& [id, count] : counts) ids.insert(id);
    return ids;
  }

 private:
  bool WaitLabelled(const std::map<uint32_t, std::map<std::string, int>>& log, const std::vector<std::string>& ids,
                    int ms) {
    // The log is held by reference, so each evaluation sees the frames added since the last one.
    // An empty list of ids is satisfied at once.
    return waiter_.waitFor(
        [&] {
          for (const auto& id : ids) {
            bool seen = false;
            // A label counts on whichever SSRC it came. Tests that care which stream shows an
            // instance use WaitSinceMark with the SSRC.
            for (const auto& [ssrc, counts] : log) seen = seen || counts.count(id);
            if (!seen) return false;
          }
          return true;
        },
        ms);
  }

  // Guards both maps. The plain readers lock its mutex, while the predicates given to waitFor read
  // the maps without locking and so rely on waitFor holding it.
  rtc::test::Waiter waiter_;
  // Grows for the whole life of the log: SSRC, then label, then number of frames.
  std::map<uint32_t, std::map<std::string, int>> frames_;
  // Has the same shape as the full log but holds only the frames that came after the last Mark.
  std::map<uint32_t, std::map<std::string, int>> since_mark_;
};

// When each decoded frame reached the program.
class FrameTimes : public VideoFrameObserver {
 public:
  void OnFrame(const rtc::VideoFrame&, std::string, int) override {
    // Frames arrive on another thread than the one that asks for counts. Nobody waits for a frame
    // here, so a plain mutex is enough.
    std::lock_guard<std::mutex> lock(mutex_);
    times_.push_back(Clock::now());
  }
  // Frames shown after from, up to and including to.
  int64_t Between(Clock::time_point from, Clock::time_point to) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The start is excluded and the end included, so a frame that falls exactly on a snapshot's
    // time is counted in one of two neighbouring intervals and not in both.
    return std::count_if(times_.begin(), times_.end(), [&](Clock::time_point t) { return t > from && t <= to; });
  }

 private:
  std::mutex mutex_;
  std::vector<Clock::time_point> times_;
};

// Starts the report upload once for the suite and puts the answerer back to its defaults around
// each test. The helpers poll the core or the metrics host with a deadline, because not every
// state they wait for raises an event.
class VelkSessionStatsTest : public ::testing::Test {
 protected:
  // The index of the first statistics snapshot that holds, waiting up to two
  // minutes of snapshots for it; -1 when none did.
  template <class Holds>
  static int WaitForSnapshot(CoreHarness& harness, Holds holds) {
    // Here n is a count and the result an index: if the third snapshot is the first to hold, n is
    // 3 and 2 is returned. A pause of ten seconds without a new snapshot ends the search.
    for (int n = 1; n <= 120; ++n) {
      if (!harness.observer->WaitCount(Session::CLIENT_STATS, n, 10000)) return -1;
      // Reads snapshot n - 1 from the full list and not the latest one, so none is skipped when
      // several arrive during a check.
      if (holds(ParseJson(harness.observer->AllData(Session::CLIENT_STATS)[n - 1]))) return n - 1;
    }
    return -1;
  }
  static void SetUpTestSuite() {
    // The emulator must be up first, since StartReportUpload asks it for the address of the
    // metrics host.
    ASSERT_TRUE(emulator().Ready()) << emulator().Problem();
    cache_dir_ = StartReportUpload();
    ASSERT_FALSE(cache_dir_.empty());
  }
  // Stops the scheduler before the cache folder is removed, an order StopReportUpload keeps.
  static void TearDownTestSuite() { StopReportUpload(cache_dir_); }
  // Reset before the test as well as after it, so a test does not depend on how the one before it
  // ended.
  void SetUp() override { ConfigureAnswerer(DefaultMedia()); }
  void TearDown() override { ConfigureAnswerer(DefaultMedia()); }

  // The number of streams should match the number of instances the test then accesses.
  static VelkSessionConfig MultiConfig(int streams) {
    VelkSessionConfig config;
    config.concurrentStreamingInstances = streams;
    return config;
  }
  // Waits until the session's own map names every one of the instances.
  static bool WaitMapped(CoreHarness& harness, const std::vector<std::string>& ids) {
    // The mapping is filled on the worker thread and has no event of its own, so it is polled
    // through On, which runs the read on that thread.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      const std::string mapping =
          harness.On([](SessionCore& core) { return core.GetSsrcMappingString(); }).value_or("");
      // Ids are looked for as plain substrings, so a test's ids must not be contained in one
      // another: "r1" would also be found in "r10".
      if (std::all_of(ids.begin(), ids.end(), [&](const std::string& id) { return mapping.find(id) != std::string::npos; }))
        return true;
      // The deadline is checked after the look, so the mapping is read at least once.
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // The first event record on the metrics host that matches, or null within ms.
  template <class Match>
  static Json::Value WaitForEventRecord(Match match, int ms) {
    // Looks first and checks the time afterwards, so a wait of 0 ms still makes one full look.
    // Records of earlier tests may still be there, so the match should name the instance.
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    do {
      for (const Json::Value& record : UploadedEventRecords())
        if (match(record)) return record;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (Clock::now() < end);
    return Json::Value();
  }
  static bool WaitReady(CoreHarness& harness) {
    // STATE_CONNECTED can be seen before the core takes switches. A test that switches right after
    // connecting waits here first.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!harness.On([](SessionCore& core) { return core.IsConnectedAndReady("test"); }).value_or(false)) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // The session's map read back: the SSRC of each instance shown.
  static std::map<std::string, uint32_t> SsrcsByInstance(CoreHarness& harness) {
    // For "11->u1, 22->u2" the first separator is at 6, which gives u1 the SSRC 11 and moves on to
    // 8. The rest gives u2 the SSRC 22.
    const std::string mapping = harness.On([](SessionCore& core) { return core.GetSsrcMappingString(); }).value_or("");
    std::map<std::string, uint32_t> byInstance;
    size_t at = 0;
    while (at < mapping.size()) {
      // The last entry has no separator after it. find then returns npos, and the minimum cuts it
      // to the string's length.
      const size_t end = std::min(mapping.find(", ", at), mapping.size());
      const std::string entry = mapping.substr(at, end - at);
      const size_t arrow = entry.find("->");
      if (arrow != std::string::npos)
        byInstance[entry.substr(arrow + 2)] = static_cast<uint32_t>(std::stoul(entry.substr(0, arrow)));
      // Skips the two characters of the separator. After the last entry this lies past the end,
      // which stops the loop.
      at = end + 2;
    }
    return byInstance;
  }
  // Connects with video until streaming starts (and, given a frame log, its
  // pictures show), then loses the connection: the rebuilt one is dark.
  static void StreamThenLose(CoreHarness& harness, const std::string& instance, FrameLog* frames = nullptr) {
    // Returns nothing, as the fatal ASSERT macros require. They leave only this helper, so callers
    // wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
    harness.Access(SINGLE, {instance});
    ASSERT_TRUE(harness.observer->WaitCount(Session::STATE_CONNECTED, 1, 30000));
    ASSERT_TRUE(harness.observer->WaitCount(Session::SERVER_STREAMING_STARTED, 1, 30000));
    if (frames) {
      ASSERT_TRUE(frames->WaitInstances({instance}, 30000));
    }
    // The video is turned off before the loss. Done afterwards, the rebuilt connection could
    // already have been answered with video.
    Json::Value settings = DefaultMedia();
    settings["videoOff"] = true;
    ConfigureAnswerer(settings);
    // The two reports of one loss, as the peer connection's state thread gives them.
    harness.On([](SessionCore& core) {
      // Both calls are made in one task on the worker thread, so no other task of the core runs
      // between them.
      core.OnIceFailed();
      core.OnPeerFailed();
    });
  }
  // Returns once the core has taken the request. The outcome comes later as a
  // STREAMING_SWITCH_COMPLETED event.
  static void Switch(CoreHarness& harness, std::vector<std::string> ids) {
    harness.On([&](SessionCore& core) { core.SwitchStreamingInstances(ids); });
  }

  // Set in SetUpTestSuite and static for that reason: the folder serves all tests of the suite and
  // is removed after the last one.
  static std::string cache_dir_;
};

std::string VelkSessionStatsTest::cache_dir_;

TEST_F(VelkSessionStatsTest, ConnectedSessionRaisesStatsSendsHeartbeatsAndUploadsReports) {
  // Clears records left by earlier tests. The loop below collects event codes from the whole host
  // without looking at the instance, so old ones would satisfy it.
  emulator().Control("DELETE", "/velk/metrics");
  CoreHarness harness;
  auto frames = std::make_shared<FrameLog>();
  harness.On([&](SessionCore& core) { core.SetRemoteVideoFrameObserver(frames); });
  // Taken before the access, so that MediaSessionOf finds the media session of this run and not an
  // earlier one for the same instance.
  const int64_t since = emulator().JournalSeq();
  harness.Access(SINGLE, {"stats-1"});
  ASSERT_TRUE(harness.observer->WaitCount(Session::STATE_CONNECTED, 1, 10000));
  // The later snapshots hold running figures such as bitrate, and the wait gives the session time
  // for the two heartbeats expected below.
  ASSERT_TRUE(harness.observer->WaitCount(Session::CLIENT_STATS, 3, 10000));
  Json::Value stats = ParseJson(harness.observer->LastData(Session::CLIENT_STATS));
  EXPECT_EQ(stats["session_id"], "test");
  EXPECT_EQ(stats["frame_recv_res"], "320x240");
  EXPECT_GT(stats["frame_decode"].asInt64(), 0);
  EXPECT_GT(stats["bitrate"].asInt64(), 0);
  EXPECT_GT(stats["connect_time"].asInt64(), 0);
  EXPECT_TRUE(stats.isMember("video_packet_lost"));
  ASSERT_EQ(harness.observer->Count(Session::SERVER_STREAMING_STARTED), 1);
  Json::Value started = ParseJson(harness.observer->LastData(Session::SERVER_STREAMING_STARTED));
  EXPECT_EQ(started["server_ip"], "127.0.0.1");
  EXPECT_EQ(started["host_name"], "stats-1");

  const std::string session = MediaSessionOf("stats-1", since);
  std::vector<std::string> beats = Received(session, "hb");
  ASSERT_GE(beats.size(), 2u);
  Json::Value beat = ParseJson(beats.back());
  EXPECT_TRUE(beat["timestamp"].isIntegral());
  EXPECT_EQ(beat["rtt_detect"]["id"], "cli");
  // The base lies exactly 300 below the heartbeat's own timestamp: a timestamp of 10300 carries a
  // base of 10000.
  EXPECT_EQ(beat["rtt_detect"]["base"].asInt64(), beat["timestamp"].asInt64() - 300);

  // Statistics, events and log lines reach the metrics host.
  std::set<std::string> events;
  bool streamRecord = false;
  bool launchLine = false;
  const auto end = Clock::now() + std::chrono::seconds(8);
  // Uploads come in batches, so the documents are fetched again until one record of each awaited
  // kind was seen or eight seconds have passed.
  while (Clock::now() < end && !(streamRecord && launchLine && events.count("ice_connect") && events.count("start"))) {
    const Json::Value documents = emulator().Control("GET", "/velk/metrics")["documents"];
    for (const Json::Value& document : documents) {
      for (const Json::Value& record : document["document"]["bulk"]) {
        const std::string metric = document["document"]["metric"].asString();
        if (metric == "cg_client_event") events.insert(record["event_code"].asString());
        // Records of this metric are told apart by their fields: only one with frame_decoded
        // counts as a record of the stream.
        if (metric == "cg_client_stat" && record.isMember("frame_decoded")) streamRecord = true;
        // rfind with position 0 tests for a prefix, so the marker has to open the line.
        if (metric == "cg_client_log" && record["content"].asString().rfind("[LAUNCH_COST]", 0) == 0) launchLine = true;
        // Holds for each record seen, whatever its metric. A record without the field passes,
        // since null differs from the text.
        EXPECT_NE(record["user_ip"], "127.0.0.1");
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_TRUE(streamRecord);
  EXPECT_TRUE(launchLine);
  for (const char* code : {"access", "server_api_play", "start", "ice_connect", "first_frame_render",
                           "server_streaming_started"})
    EXPECT_TRUE(events.count(code)) << code;
}

// The cloud side answers acknowledged messages late: the delay reaches the
// heartbeat and the statistics records.
TEST_F(VelkSessionStatsTest, AcknowledgedMessagesMeasureTheInputDelay) {
  constexpr int kDelayMs = 300;
  CoreHarness harness;
  const int64_t since = emulator().JournalSeq();
  harness.Access(SINGLE, {"stats-delay-1"});
  ASSERT_TRUE(harness.observer->WaitCount(Session::STATE_CONNECTED, 1, 10000));
  const std::string session = MediaSessionOf("stats-delay-1", since);
  // The delay is switched on only after the session is connected, so connecting itself runs with
  // undelayed acknowledgements.
  Json::Value settings = DefaultMedia();
  settings["ackDelayMs"] = kDelayMs;
  ConfigureAnswerer(settings);
  harness.On([](SessionCore& core) { core.SendAckMessage(R"({"type":"rotate","data":{}})"); });
  auto beatDelay = [&] {
    // Takes the largest delay over all heartbeats so far, because those sent before the
    // acknowledgement came back do not show it yet.
    int64_t most = 0;
    for (const std::string& text : Received(session, "hb"))
      most = std::max<int64_t>(most, ParseJson(text)["input_delay"].asInt64());
    return most;
  };
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (beatDelay() < kDelayMs && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const int64_t delay = beatDelay();
  EXPECT_GE(delay, kDelayMs);
  // The measured delay cannot be shorter than the 300 ms the answerer waits. The upper bound of
  // 2300 ms leaves room for a loaded machine and still catches a figure of another order.
  EXPECT_LT(delay, kDelayMs + 2000);
  bool recorded = false;
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (!recorded && Clock::now() < until) {
    const Json::Value documents = emulator().Control("GET", "/velk/metrics")["documents"];
    for (const Json::Value& document : documents) {
      if (document["document"]["metric"] != "cg_client_stat") continue;
      // The instance name is part of the match because the host may still hold statistics of other
      // tests' sessions.
      for (const Json::Value& record : document["document"]["bulk"])
        recorded = recorded || (record["host_name"] == "stats-delay-1" && record["input_delay"].asInt64() >= kDelayMs);
    }
    if (!recorded) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_TRUE(recorded);
}

// A session clock ten days behind the machine's: heartbeats, the round trip
// of their answers and the report times all follow it.
TEST_F(VelkSessionStatsTest, TheSessionClockTimesHeartbeatsTheirAnswersAndReports) {
  // Ten days are 864000000 ms, far more than any delay in the test, so a time taken from the
  // machine's clock falls outside the bounds below.
  constexpr int64_t kBehindMs = 10LL * 24 * 3600 * 1000;
  auto sessionNow = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
               .count() -
           kBehindMs;
  };
  // Read before the session exists, so it is a lower bound for each time the session reports. A
  // fresh sessionNow() gives the upper one.
  const int64_t before = sessionNow();
  CoreHarness harness(std::nullopt, sessionNow);
  const int64_t since = emulator().JournalSeq();
  harness.Access(SINGLE, {"stats-clock-1"});
  ASSERT_TRUE(harness.observer->WaitCount(Session::STATE_CONNECTED, 1, 10000));
  const std::string session = MediaSessionOf("stats-clock-1", since);
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (Received(session, "hb").empty() && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::vector<std::string> beats = Received(session, "hb");
  ASSERT_FALSE(beats.empty());
  // The first heartbeat is checked, to show that the given clock is in use from the beginning.
  const Json::Value beat = ParseJson(beats.front());
  EXPECT_GE(beat["timestamp"].asInt64(), before);
  EXPECT_LE(beat["timestamp"].asInt64(), sessionNow());
  EXPECT_EQ(beat["rtt_detect"]["base"].asInt64(), beat["timestamp"].asInt64() - 300);

  // An answer to a heartbeat sent 250 ms ago by the session's clock.
  Json::Value answer;
  // The answer carries the time the heartbeat was supposedly sent. A session that subtracted it
  // from the machine's clock would report ten days more.
  answer["timestamp"] = Json::Int64(sessionNow() - 250);
  Push(session, "hb", StringUtil::ToJsonString(answer));
  const int seen = harness.observer->Count(Session::CLIENT_STATS);
  int64_t rtt = 0;
  // A snapshot may have been due before the answer was handled and still show 0, so up to five
  // further ones are looked at until the round trip appears.
  for (int n = seen + 1; n <= seen + 5 && rtt == 0; ++n) {
    ASSERT_TRUE(harness.observer->WaitCount(Session::CLIENT_STATS, n, 5000));
    rtt = ParseJson(harness.observer->LastData(Session::CLIENT_STATS))["rtt"].asInt64();
  }
  EXPECT_GE(rtt, 250);
  // The 250 ms are the minimum by construction. The time the answer takes to arrive and be handled
  // comes on top.
  EXPECT_LT(rtt, 250 + 5000);

  const Json::Value record = WaitForEventRecord(
      [](const Json::Value& r) { return r["event_code"] == "start" && r["host_name"] == "stats-clock-1"; }, 10000);
  ASSERT_TRUE(record.isObject());
  // Checks the report path separately from the heartbeat, with the same two bounds.
  EXPECT_GE(record["event_time"].asInt64(), before);
  EXPECT_LE(record["event_time"].asInt64(), sessionNow());
}

// The access request's own event, for an answer and for a refusal.
TEST_F(VelkSessionStatsTest, AccessAnswersReachTheMetricsHostWithTheirResult) {
  const std::string busy = "stats-busy-1";
  Json::Value mark;
  mark["busy"] = true;
  // Makes the emulator refuse this instance, which gives the second case its error. The mark stays
  // on the shared emulator until it is taken off at the end.
  emulator().Control("PUT", "/velk/instances/" + busy, mark);
  // The code and message expected for an accepted access and for a refused one. Codes are compared
  // as strings, the form the record holds them in.
  const struct {
    std::string instance;
    const char* resultCode;
    const char* resultMsg;
  } cases[] = {{"stats-access-1", "0", "success"}, {busy, "40003", "instance busy"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.instance);
    CoreHarness harness;
    harness.Access(SINGLE, {c.instance});
    // Read from the core after Access has returned, and compared below with the record, so the
    // record is tied to this very request.
    const std::string requestId = harness.On([](SessionCore& core) { return core.GetRequestId(); }).value_or("");
    const Json::Value record = WaitForEventRecord(
        [&](const Json::Value& r) { return r["event_code"] == "server_api_play" && r["s1"] == c.instance; }, 10000);
    ASSERT_TRUE(record.isObject());
    EXPECT_EQ(record["event_result_code"], c.resultCode);
    EXPECT_EQ(record["event_result_msg"], c.resultMsg);
    EXPECT_EQ(record["request_id"], requestId);
    // Durations count whole milliseconds: a refusal on loopback may come back within one.
    if (std::string(c.resultCode) == "0") {
      EXPECT_GT(record["consume_time"].asDouble(), 0);
    }
    // The default 0 lets a record without a duration pass this check. For the accepted access the
    // stricter check above has already asked for more than 0.
    EXPECT_GE(record.get("consume_time", 0).asDouble(), 0);
    EXPECT_FALSE(record.isMember("i1"));
  }
  // Takes the mark off again, so that later sessions in this process can use the instance.
  mark["busy"] = false;
  emulator().Control("PUT", "/velk/instances/" + busy, mark);
}

TEST_F(VelkSessionStatsTest, A720p30StreamGivesASnapshotEverySecondAtItsFrameRate) {
  Json::Value settings = DefaultMedia();
  settings["videoSize"] = "1280x720";
  ConfigureAnswerer(settings);
  CoreHarness harness;
  // FrameTimes records when frames reached the program, an independent measure to hold against the
  // frame rate the snapshots claim.
  auto frames = std::make_shared<FrameTimes>();
  harness.On([&](SessionCore& core) { core.SetRemoteVideoFrameObserver(frames); });
  harness.Access(SINGLE, {"hd-1"});
  ASSERT_TRUE(harness.observer->WaitCount(Session::STATE_CONNECTED, 1, 60000)) << "the session never connected";
  // From the first snapshot that shows the stream at its size on, the decoder runs.
  const int first = WaitForSnapshot(harness, [](const Json::Value& stats) { return stats["frame_recv_res"] == "1280x720"; });
  ASSERT_GE(first, 0) << "no snapshot showed the stream at 1280x720";
  // 19 gaps need 20 snapshots. If the first fitting one has index 2, the wait below is for 22
  // snapshots, and the run covers the indexes 2 to 21.
  constexpr int kGaps = 19;
  ASSERT_TRUE(harness.observer->WaitCount(Session::CLIENT_STATS, first + 1 + kGaps, 120000))
      << "fewer than " << kGaps + 1 << " snapshots after the first at 1280x720";
  // The two lists are fetched one after the other, but they only grow and share their order, so
  // index i means the same snapshot in both.
  const auto times = harness.observer->AllTimes(Session::CLIENT_STATS);
  const auto data = harness.observer->AllData(Session::CLIENT_STATS);
  // A loaded machine delays single snapshots (the next one then comes sooner)
  // and slows the phone's encoder, so the rule is judged on the whole run: one
  // snapshot a second, none doubled, each giving the frame rate the program
  // was shown in that second, whatever the phone managed to send.
  std::vector<int64_t> gaps;
  std::vector<int64_t> rates;
  std::vector<int64_t> shown;
  for (int i = first + 1; i <= first + kGaps; ++i) {
    gaps.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(times[i] - times[i - 1]).count());
    // One gap may be short after a late snapshot, so only one of 50 ms or less counts as a
    // snapshot raised twice.
    EXPECT_GT(gaps.back(), 50) << "snapshot " << i << " came " << gaps.back() << " ms after the one before: doubled";
    Json::Value stats = ParseJson(data[i]);
    EXPECT_EQ(stats["frame_recv_res"], "1280x720") << i;
    rates.push_back(stats["fps"].asInt64());
    // Scales the frames to a full second: 45 frames in a gap of 1500 ms give 30. The maximum keeps
    // a gap of 0 ms from dividing by zero.
    shown.push_back(frames->Between(times[i - 1], times[i]) * 1000 / std::max<int64_t>(gaps.back(), 1));
  }
  // Takes its values by copy, because nth_element reorders them. With 19 values it returns the one
  // at index 9, which has nine on either side.
  auto median = [](std::vector<int64_t> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
  };
  const int64_t span = std::chrono::duration_cast<std::chrono::milliseconds>(times[first + kGaps] - times[first]).count();
  EXPECT_NEAR(median(gaps), 1000, 100);
  // The mean over the run catches a slow drift that the median may hide: 20900 ms over 19 gaps
  // give 1100 ms, still within the 150 allowed.
  EXPECT_NEAR(span / kGaps, 1000, 150) << kGaps << " snapshots in " << span << " ms";
  EXPECT_GT(median(shown), 0) << "no frame was shown";
  // The tolerance is a tenth of the shown rate but at least 3 frames, so a stream slowed down to
  // 12 frames a second is not held to a single one.
  EXPECT_NEAR(median(rates), median(shown), std::max<int64_t>(3, median(shown) / 10))
      << "snapshots gave a median of " << median(rates) << " fps where the program was shown " << median(shown)
      << " frames a second";
  EXPECT_LE(median(rates), 31) << "more than the phone's 30 frames a second";
}

TEST_F(VelkSessionStatsTest, DroppedRtpPacketsShowAsPacketLoss) {
  Json::Value settings = DefaultMedia();
  // The share of RTP packets the answerer drops, here 5 %. The bounds at the end lie around it.
  settings["rtpDrop"] = 0.05;
  // Enough packets for the rate to settle: a few thousand over the run.
  settings["videoSize"] = "1280x720";
  settings["pattern"] = "snow";
  ConfigureAnswerer(settings);
  CoreHarness harness;
  harness.Access(SINGLE, {"lossy-1"});
  ASSERT_TRUE(harness.observer->WaitCount(Session::STATE_CONNECTED, 1, 60000)) << "the session never connected";
  // A loaded machine slows the phone's encoder: the count is waited for, not a time.
  const int at = WaitForSnapshot(harness, [](const Json::Value& stats) { return stats["video_packet_recv"].asDouble() > 1500; });
  ASSERT_GE(at, 0) << "no snapshot counted more than 1500 received packets: last "
                   << harness.observer->LastData(Session::CLIENT_STATS);
  // Reads the very snapshot that met the condition, so both counts below come from the same
  // moment.
  Json::Value stats = ParseJson(harness.observer->AllData(Session::CLIENT_STATS)[at]);
  const double lost = stats["video_packet_lost"].asDouble();
  const double received = stats["video_packet_recv"].asDouble();
  // Lost packets are not among the received ones, so the total is the sum of both: 80 lost and
  // 1520 received give 8000 / 1600 = 5 %.
  const double rate = lost * 100 / (lost + received);
  std::printf("packet loss %.2f %% of %.0f packets\n", rate, lost + received);
  // Drops are random, so the rate is allowed two points to either side of the 5 % set.
  EXPECT_GE(rate, 3.0);
  EXPECT_LE(rate, 7.0);
}

// Past the moment the streaming-started fallback would have claimed success.
TEST_F(VelkSessionStatsTest, WithoutVideoNoStreamingStartIsClaimed) {
  Json::Value settings = DefaultMedia();
  settings["videoOff"] = true;
  ConfigureAnswerer(settings);
  CoreHarness harness;
  harness.Access(SINGLE, {"dark-1"});
  ASSERT_TRUE(harness.observer->WaitCount(Session::STATE_CONNECTED, 1, 10000));
  // Snapshots go on without any video, so they serve as the clock here: six of them take the
  // session past the fallback's moment.
  ASSERT_TRUE(harness.observer->WaitCount(Session::CLIENT_STATS, 6, 15000));
  EXPECT_EQ(harness.observer->Count(Session::SERVER_STREAMING_STARTED), 0);
  Json::Value stats = ParseJson(harness.observer->LastData(Session::CLIENT_STATS));
  EXPECT_EQ(stats["first_video_packet_received"].asInt64(), 0);
  // The field may be missing altogether or be there with 0; both mean that nothing was decoded.
  EXPECT_FALSE(stats.isMember("frame_decode") && stats["frame_decode"].asInt64() > 0);
}

// Streaming started once, with video; the rebuilt connection brings none, so it claims no new start.
TEST_F(VelkSessionStatsTest, AReconnectionWithoutVideoClaimsNoStreamingStart) {
  CoreHarness harness;
  auto frames = std::make_shared<FrameLog>();
  harness.On([&](SessionCore& core) { core.SetRemoteVideoFrameObserver(frames); });
  ASSERT_NO_FATAL_FAILURE(StreamThenLose(harness, "stats-dark-after-1", frames.get()));
  ASSERT_TRUE(harness.observer->WaitCount(Session::STATE_CONNECTED, 2, 20000));
  // Set only when the second connection is up, so the frames of the first one do not count against
  // it.
  frames->Mark();
  const int statsAtReconnect = harness.observer->Count(Session::CLIENT_STATS);
  // Three more snapshots give a wrong claim time to appear before the count is checked.
  ASSERT_TRUE(harness.observer->WaitCount(Session::CLIENT_STATS, statsAtReconnect + 3, 15000));
  EXPECT_EQ(frames->AllSinceMark(), 0) << "the rebuilt connection showed " << frames->AllSinceMark() << " frames";
  EXPECT_EQ(harness.observer->Count(Session::SERVER_STREAMING_STARTED), 1)
      << "streaming start was claimed " << harness.observer->Count(Session::SERVER_STREAMING_STARTED)
      << " times, though only the first connection brought video";
}

// The rebuilt connection's first video packet claims a new streaming start
// whether it comes before the connection is ready or, as usual, after. The
// rebuilt connection stays dark; its first packet is given through the peer
// connection's callback at the moment each case names.
TEST_F(VelkSessionStatsTest, AReconnectionWithVideoClaimsAStreamingStartInEitherOrder) {
  const struct {
    const char* instance;
    bool videoFirst;  // the packet comes before STATE_CONNECTED
  } cases[] = {{"stats-video-after-1", false}, {"stats-video-before-1", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.instance);
    // StreamThenLose leaves the video off, so the second case needs it back before its first
    // connection can stream.
    ConfigureAnswerer(DefaultMedia());
    CoreHarness harness;
    ASSERT_NO_FATAL_FAILURE(StreamThenLose(harness, c.instance));
    // The first connection passes through INITED as well. Waiting for the reconnection makes sure
    // the state seen below belongs to the rebuilt one.
    ASSERT_TRUE(harness.observer->WaitCount(Session::RECONNECTING, 1, 10000));
    if (c.videoFirst) {
      // INITED: the new offer is made, its answer not yet applied, so the
      // packet's task runs before the connection can be ready.
      SessionCore::State seen = SessionCore::RECONNECTION;
      const auto until = Clock::now() + std::chrono::seconds(20);
      // Ends as soon as either state is seen. Reaching CONNECTED first means the moment was
      // missed, and the check after the loop reports that.
      while (seen != SessionCore::INITED && seen != SessionCore::CONNECTED && Clock::now() < until) {
        seen = harness.On([&](SessionCore& core) {
          // The state is tested and the packet given within one task on the worker thread, so the
          // state cannot move on between the two.
          if (core.GetState() == SessionCore::INITED) core.OnFirstVideoPacketReceived(c.instance);
          return core.GetState();
        }).value_or(SessionCore::CLOSED);
        // The time between offer and answer is short, so the polling is much finer than in the
        // other helpers.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      ASSERT_EQ(seen, SessionCore::INITED) << "the rebuilt connection was never seen between its offer and its answer";
    }
    ASSERT_TRUE(harness.observer->WaitCount(Session::STATE_CONNECTED, 2, 30000));
    if (!c.videoFirst) harness.On([&](SessionCore& core) { core.OnFirstVideoPacketReceived(c.instance); });
    EXPECT_TRUE(harness.observer->WaitCount(Session::SERVER_STREAMING_STARTED, 2, 10000))
        << "the rebuilt connection's video claimed no streaming start";
    // The wait is content with two or more. This makes sure that the packet and the connected
    // state did not each claim a start.
    EXPECT_EQ(harness.observer->Count(Session::SERVER_STREAMING_STARTED), 2);
  }
}

// A session without video reports it once: ten seconds after it connected,
// or when its connection is rebuilt before then, with the attempt.
TEST_F(VelkSessionStatsTest, MissingVideoAndReconnectionsAreReported) {
  Json::Value settings = DefaultMedia();
  settings["videoOff"] = true;
  ConfigureAnswerer(settings);
  const struct {
    const char* instance;
    bool lose;  // the connection is lost right after it came up
  } cases[] = {{"stats-novideo-1", false}, {"stats-novideo-2", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.instance);
    CoreHarness harness;
    const int64_t before = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    harness.Access(SINGLE, {c.instance});
    ASSERT_TRUE(harness.observer->WaitCount(Session::STATE_CONNECTED, 1, 10000));
    // Only the ICE failure is reported here, so the reason expected in the record below is that
    // one call's.
    if (c.lose) harness.On([](SessionCore& core) { core.OnIceFailed(); });
    auto ofThisSession = [&](const char* code) {
      // The code is captured by value because it is a parameter of the outer lambda and gone once
      // that returns. The case is captured by reference and outlives both.
      return [&c, code](const Json::Value& r) { return r["event_code"] == code && r["host_name"] == c.instance; };
    };
    // 20 seconds cover the ten until the missing video is reported, and the upload after it.
    const Json::Value noVideo = WaitForEventRecord(ofThisSession("no_video_pkt_recv"), 20000);
    ASSERT_TRUE(noVideo.isObject());
    EXPECT_EQ(noVideo["i1"], 1);
    // Without a loss a single look is enough: the session has by then run long enough for its
    // missing-video record to be uploaded.
    const Json::Value reconnect = WaitForEventRecord(ofThisSession("auto_reconnect"), c.lose ? 10000 : 0);
    EXPECT_EQ(reconnect.isObject(), c.lose);
    if (c.lose) {
      EXPECT_EQ(reconnect["event_result_msg"], "OnIceFailed()");
      EXPECT_EQ(reconnect["reconnect_attempt"], 1);
      EXPECT_EQ(reconnect["i1"], 1);
      EXPECT_GE(reconnect["event_time"].asInt64(), before);
    }
  }
}

TEST_F(VelkSessionStatsTest, SwitchingOneStreamShowsTheNewInstanceOnly) {
  CoreHarness harness(MultiConfig(4));
  auto frames = std::make_shared<FrameLog>();
  harness.On([&](SessionCore& core) { core.SetRemoteVideoFrameObserver(frames); });
  harness.Access(MULTI_STREAM, {"i1", "i2", "i3", "i4"});
  ASSERT_TRUE(harness.observer->WaitCount(Session::STATE_CONNECTED, 1, 10000));
  ASSERT_TRUE(frames->WaitInstances({"i1", "i2", "i3", "i4"}, 10000));
  ASSERT_TRUE(WaitMapped(harness, {"i1", "i2", "i3", "i4"}));
  // Taken before the switch, while the stream still carries i2. The same SSRC is then expected to
  // show i5.
  const uint32_t ssrc = frames->SsrcOf("i2");
  ASSERT_NE(ssrc, 0u);
  // Only the second entry differs, so i2 leaves and i5 takes over its stream.
  Switch(harness, {"i1", "i5", "i3", "i4"});
  ASSERT_TRUE(harness.observer->WaitCount(Session::STREAMING_SWITCH_COMPLETED, 1, 5000));
  Json::Value done = ParseJson(harness.observer->LastData(Session::STREAMING_SWITCH_COMPLETED));
  EXPECT_EQ(done["status"], "success");
  // Names only the instance that was switched in, not the three that stayed.
  ASSERT_EQ(done["succeeded"].size(), 1u);
  EXPECT_EQ(done["succeeded"][0], "i5");
  // Set after the completion, so frames of i2 shown while the switch was under way do not count.
  frames->Mark();
  ASSERT_TRUE(frames->WaitSinceMark(ssrc, "i5", 10, 5000));
  EXPECT_EQ(frames->SinceMark(ssrc, "i2"), 0);
  // The other streams went on.
  for (const char* id : {"i1", "i3", "i4"}) EXPECT_TRUE(frames->WaitSinceMark(frames->SsrcOf(id), id, 5, 5000)) << id;
}

// The layer binds a stream when its media first flows, which can be after the session connected
// and its caller switched. The answerer holds every picture back here, so each switch comes before
// any stream's media: it must still know every stream of the answer, keep the wanted phones where
// they are and re-point only the stream of the phone that left.
TEST_F(VelkSessionStatsTest, ASwitchBeforeAnyMediaKnowsEveryStreamOfTheAnswer) {
  Json::Value settings = DefaultMedia();
  settings["videoOff"] = true;
  ConfigureAnswerer(settings);
  CoreHarness harness(MultiConfig(3));
  harness.Access(MULTI_STREAM, {"BP0001", "BP0002", "BP0003"});
  ASSERT_TRUE(harness.observer->WaitCount(Session::STATE_CONNECTED, 1, 10000));
  ASSERT_TRUE(WaitReady(harness));
  // Read from the session's map, since without frames there is no other way here to learn which
  // SSRC belongs to which instance.
  const std::map<std::string, uint32_t> answered = SsrcsByInstance(harness);
  ASSERT_EQ(answered.size(), 3u) << "the session connected knowing the streams ["
                                 << harness.On([](SessionCore& core) { return core.GetSsrcMappingString(); }).value_or("")
                                 << "] of the three its answer named";
  // Asks for what is already streaming. The sequence number 0 below marks a switch that had
  // nothing to change.
  Switch(harness, {"BP0001", "BP0002", "BP0003"});
  ASSERT_TRUE(harness.observer->WaitCount(Session::STREAMING_SWITCH_COMPLETED, 1, 5000));
  Json::Value done = ParseJson(harness.observer->LastData(Session::STREAMING_SWITCH_COMPLETED));
  EXPECT_EQ(done["seq"], 0) << "the phones that stream already were switched: " << done.toStyledString();
  // BP0003 and BP0002 also trade places in the list. The place in the list must not matter: only
  // BP0001 has gone and only its stream is free for BP0004.
  Switch(harness, {"BP0003", "BP0004", "BP0002"});
  ASSERT_TRUE(harness.observer->WaitCount(Session::STREAMING_SWITCH_COMPLETED, 2, 15000));
  done = ParseJson(harness.observer->LastData(Session::STREAMING_SWITCH_COMPLETED));
  EXPECT_EQ(done["status"], "success");
  ASSERT_EQ(done["succeeded"].size(), 1u) << done.toStyledString();
  EXPECT_EQ(done["succeeded"][0], "BP0004");
  const std::map<std::string, uint32_t> after = SsrcsByInstance(harness);
  EXPECT_EQ(after.count("BP0001"), 0u) << "BP0001 still streams after it left the wanted list";
  // Compares SSRCs from before and after, which shows that the freed stream was reused and not
  // another one re-pointed.
  EXPECT_EQ(after.at("BP0004"), answered.at("BP0001")) << "BP0004 did not take the stream BP0001 left";
  for (const char* kept : {"BP0002", "BP0003"})
    EXPECT_EQ(after.at(kept), answered.at(kept)) << kept << " was moved to another stream";
}

TEST_F(VelkSessionStatsTest, EveryAnswerModeCompletesOnceAndTheStreamShowsAgain) {
  CoreHarness harness(MultiConfig(2));
  auto frames = std::make_shared<FrameLog>();
  harness.On([&](SessionCore& core) { core.SetRemoteVideoFrameObserver(frames); });
  harness.Access(MULTI_STREAM, {"m1", "m2"});
  ASSERT_TRUE(harness.observer->WaitCount(Session::STATE_CONNECTED, 1, 10000));
  ASSERT_TRUE(frames->WaitInstances({"m1", "m2"}, 10000));
  // The connected event can be seen before the session takes switches: wait until it does,
  // so the first case's completion is its answer's.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!harness.On([](SessionCore& core) { return core.IsConnectedAndReady("test"); }).value_or(false) &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(WaitMapped(harness, {"m1", "m2"}));
  // None of the answer modes below lets m9 take over, so this stream is expected to show m2 after
  // each case.
  const uint32_t ssrc = frames->SsrcOf("m2");
  struct Case {
    const char* mode;
    const char* status;
  };
  // Counts up by one with each case, so each wait is for exactly the next completion.
  int completions = 0;
  // Each case starts from m1 and m2 again, because the switch before it did not take hold, so
  // asking for m9 is a real change each time.
  for (const Case& c : {Case{"refuse", "success"}, Case{"nonarray", "fail"}, Case{"badtypes", "success"},
                        Case{"none", "timeout"}, Case{"late", "timeout"}}) {
    Json::Value settings = DefaultMedia();
    settings["switchMode"] = c.mode;
    ConfigureAnswerer(settings);
    Switch(harness, {"m1", "m9"});
    ASSERT_TRUE(harness.observer->WaitCount(Session::STREAMING_SWITCH_COMPLETED, ++completions, 15000)) << c.mode;
    Json::Value done = ParseJson(harness.observer->LastData(Session::STREAMING_SWITCH_COMPLETED));
    EXPECT_EQ(done["status"], c.status) << c.mode;
    // Asks for fresh frames after the completion, since pictures from before the switch would say
    // nothing about the stream's state now.
    frames->Mark();
    EXPECT_TRUE(frames->WaitSinceMark(ssrc, "m2", 5, 5000)) << c.mode;
  }
  // The late answer of the last case arrives and changes nothing.
  EXPECT_FALSE(harness.observer->WaitCount(Session::STREAMING_SWITCH_COMPLETED, completions + 1, 1500));
  // After five attempts m9 must not be in the map, which would happen if a refused, malformed or
  // late answer had been taken as success.
  EXPECT_EQ(harness.On([](SessionCore& core) { return core.GetSsrcMappingString(); }).value_or("").find("m9"),
            std::string::npos);
}

// The phone applies a switch and never answers it: after the time-out the
// session cannot know what its streams show, so switching back to the first
// instances asks the phone for every stream again.
TEST_F(VelkSessionStatsTest, AfterAnUnansweredSwitchSwitchingBackReopensEveryStream) {
  CoreHarness harness(MultiConfig(2));
  auto frames = std::make_shared<FrameLog>();
  harness.On([&](SessionCore& core) { core.SetRemoteVideoFrameObserver(frames); });
  harness.Access(MULTI_STREAM, {"u1", "u2"});
  ASSERT_TRUE(harness.observer->WaitCount(Session::STATE_CONNECTED, 1, 60000)) << "the session never connected";
  ASSERT_TRUE(frames->WaitInstances({"u1", "u2"}, 60000));
  ASSERT_TRUE(WaitReady(harness));
  ASSERT_TRUE(WaitMapped(harness, {"u1", "u2"}));
  Json::Value settings = DefaultMedia();
  // In this mode the switch is left without an answer, so the completion below can only come from
  // the session's own time-out.
  settings["switchMode"] = "none";
  ConfigureAnswerer(settings);
  // Replaces both instances, so neither stream is certain afterwards.
  Switch(harness, {"u3", "u4"});
  ASSERT_TRUE(harness.observer->WaitCount(Session::STREAMING_SWITCH_COMPLETED, 1, 60000));
  ASSERT_EQ(ParseJson(harness.observer->LastData(Session::STREAMING_SWITCH_COMPLETED))["status"], "timeout");
  // Answers must be on again before switching back, or the second switch would time out like the
  // first.
  settings["switchMode"] = "ok";
  ConfigureAnswerer(settings);
  Switch(harness, {"u1", "u2"});
  ASSERT_TRUE(harness.observer->WaitCount(Session::STREAMING_SWITCH_COMPLETED, 2, 60000));
  const Json::Value done = ParseJson(harness.observer->LastData(Session::STREAMING_SWITCH_COMPLETED));
  std::set<std::string> reopened;
  for (const Json::Value& id : done["succeeded"]) reopened.insert(id.asString());
  // A session that still believed its old map would find u1 and u2 in place, ask for nothing and
  // leave this set empty.
  EXPECT_EQ(reopened, (std::set<std::string>{"u1", "u2"}))
      << "switching back after the unanswered switch completed as " << done.toStyledString();
  frames->Mark();
  EXPECT_TRUE(frames->WaitInstancesSinceMark({"u1", "u2"}, 30000));
}

TEST_F(VelkSessionStatsTest, ThousandRandomSwitchesCompleteOnceAndEveryStreamShowsAgain) {
  Json::Value settings = DefaultMedia();
  settings["switchMode"] = "random";
  ConfigureAnswerer(settings);
  CoreHarness harness(MultiConfig(4));
  auto frames = std::make_shared<FrameLog>();
  harness.On([&](SessionCore& core) { core.SetRemoteVideoFrameObserver(frames); });
  const std::vector<std::string> all = {"r1", "r2", "r3", "r4", "r5", "r6"};
  harness.Access(MULTI_STREAM, {"r1", "r2", "r3", "r4"});
  // Bounds on waits the library does not time are only there to end a broken run.
  ASSERT_TRUE(harness.observer->WaitCount(Session::STATE_CONNECTED, 1, 60000)) << "the session never connected";
  ASSERT_TRUE(frames->WaitInstances({"r1", "r2", "r3", "r4"}, 60000));
  ASSERT_TRUE(WaitMapped(harness, {"r1", "r2", "r3", "r4"}));
  // A fixed seed repeats the same sequence of switches from run to run with the same standard
  // library, so a failure can be reproduced.
  std::mt19937 random(1000);
  for (int n = 0; n < 1000; ++n) {
    std::vector<std::string> wanted = all;
    std::shuffle(wanted.begin(), wanted.end(), random);
    // Keeps the first 1 to 4 of the six shuffled ids, so the list has no duplicates and never asks
    // for more than the four streams. A draw of 7 gives 1 + 3 = 4 ids.
    wanted.resize(1 + random() % 4);
    // The next switch is sent without waiting for the last to complete, so they overlap. A list
    // that changes nothing completes too, with seq 0, so 1000 calls must give 1000 events.
    Switch(harness, wanted);
  }
  // Each switch is settled within its 10 s time-out of being sent.
  ASSERT_TRUE(harness.observer->WaitCount(Session::STREAMING_SWITCH_COMPLETED, 1000, 60000));
  // Late answers (11 s) come after their time-outs and add nothing.
  EXPECT_FALSE(harness.observer->WaitCount(Session::STREAMING_SWITCH_COMPLETED, 1001, 2000));
  // From here on the phone answers properly, so the last switch shows whether the session still
  // knows its streams after all that came before.
  settings["switchMode"] = "ok";
  ConfigureAnswerer(settings);
  // Kept only for the failure message, to show the state the last switch started from.
  const std::string before = harness.On([](SessionCore& core) { return core.GetSsrcMappingString(); }).value_or("");
  Switch(harness, {"r1", "r2", "r3", "r4"});
  ASSERT_TRUE(harness.observer->WaitCount(Session::STREAMING_SWITCH_COMPLETED, 1001, 60000));
  const Json::Value done = ParseJson(harness.observer->LastData(Session::STREAMING_SWITCH_COMPLETED));
  const std::vector<std::string> wanted = {"r1", "r2", "r3", "r4"};
  // Nothing to change (seq 0): the streams show what the session knows they do.
  std::set<std::string> actual;
  for (const Json::Value& id : done["actual"]) actual.insert(id.asString());
  // The random switches may by chance have ended on these four instances. The session's own map
  // then supplies the names.
  if (done["seq"] == 0)
    for (const auto& [id, ssrc] : SsrcsByInstance(harness)) actual.insert(id);
  EXPECT_EQ(actual, std::set<std::string>(wanted.begin(), wanted.end()))
      << "the last switch, from [" << before << "], completed as " << done.toStyledString();
  // The event only tells what the session believes. The frames after this mark show what the
  // streams really carry.
  frames->Mark();
  const bool shown = frames->WaitInstancesSinceMark(wanted, 30000);
  // Read after the wait, so a failure names the instances that did show and the missing ones stand
  // out.
  const std::set<std::string> seen = frames->InstancesSinceMark();
  EXPECT_TRUE(shown) << "after the last switch only these streams showed: "
                     << StringUtil::Join(std::vector<std::string>(seen.begin(), seen.end()), ", ");
}

}  // namespace
}  // namespace velksdk::test
