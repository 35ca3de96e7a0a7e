/*
 * Runs the session probe as a child process against the emulator and judges it from outside, by
 * its output lines, its exit status and what the emulator received. RunProbe blocks until the
 * probe's output ends and returns a ProbeRun with each line parsed and timed, which the tests then
 * query by type and field. Received gives the other half of the picture, reading the emulator's
 * journal for the messages that reached an instance's sessions. Instance ids differ from test to
 * test, because the journal lookup goes by instance id alone.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "SpawnedProcess.h"
#include "support/JsonText.h"
#include "VelkEmulator.h"

namespace velksdk::test {
namespace {

// The probe program run to its end; its lines and when each arrived.
struct ProbeRun {
  // One output line as parsed JSON, with its arrival in milliseconds after the spawn, so the
  // probe's own start-up time is included.
  struct Line {
    Json::Value value;
    int64_t at_ms;
  };
  std::vector<Line> lines;
  // Stays -1 when the probe could not be spawned, and is set to -1 when it ended by a signal
  // instead of exiting.
  int exit_status = -1;

  // Milliseconds from the start to the first line with type and event; -1 when none.
  int64_t EventAt(const std::string& event) const {
    for (const auto& line : lines)
      if (line.value["type"] == "event" && line.value["event"] == event) return line.at_ms;
    return -1;
  }
  // Counts the lines of one type whose field has the given text. A line without that field reads
  // as null, which equals no string, and is not counted.
  int Count(const std::string& type, const std::string& key, const std::string& value) const {
    int n = 0;
    for (const auto& line : lines) n += line.value["type"] == type && line.value[key] == value;
    return n;
  }
  // Searches from the end, so the latest line of a type wins. With none it returns null, whose
  // fields read as null and then as empty strings, so a caller's count check fails instead of
  // crashing.
  Json::Value Last(const std::string& type) const {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
      if (it->value["type"] == type) return it->value;
    return Json::Value();
  }
};

ProbeRun RunProbe(const std::vector<std::string>& extra) {
  // The probe's sessions report into a folder of their own and upload nothing.
  setenv("VELK_REPORT_OFFLINE", "1", 1);
  // The process id in the path keeps test processes that run side by side out of each other's
  // folder, and the last argument 1 replaces any value set earlier.
  setenv("VELK_REPORT_CACHE_DIR", ("/tmp/velk-reports-" + std::to_string(getpid())).c_str(), 1);
  std::vector<std::string> args = {VELK_SESSION_PROBE, "--address",
                                   VelkEmulator::Shared().Address("velkHttp")};
  args.insert(args.end(), extra.begin(), extra.end());
  ProbeRun run;
  int pid = 0;
  int in = -1;
  int out = -1;
  // A failed spawn returns the run as it was created, with no lines and status -1, so the tests'
  // exit status checks report it.
  if (!SpawnWithPipes(args, &pid, &in, &out)) return run;
  const auto start = std::chrono::steady_clock::now();
  // The probe ends by itself after --seconds; its output ends with it.
  for (std::string text = ReadLineFrom(out); !text.empty(); text = ReadLineFrom(out)) {
    // Taken once the line has been read, so it is the time of arrival here and not the time the
    // probe wrote it.
    const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    run.lines.push_back({ParseJson(text), at});
  }
  // The probe's input is kept open until its output has ended, so it meets no end of input from
  // here while it runs.
  close(in);
  close(out);
  int status = 0;
  // Reaps the child; without it the exit status would be lost and a zombie process left behind.
  waitpid(pid, &status, 0);
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Texts the emulator's media side got on a channel for the sessions serving an instance.
std::vector<std::string> Received(const std::string& instance, const std::string& label) {
  VelkEmulator& emulator = VelkEmulator::Shared();
  // Journal messages name a session and not an instance, so a first pass collects the sessions
  // whose entry lists the instance. The map serves as a set. An entry of that kind has an
  // instances array and no "what" field.
  std::map<std::string, bool> sessions;
  const Json::Value entries = emulator.Control("GET", "/journal?kind=velk");
  for (const auto& entry : entries) {
    if (entry["what"].isNull() && entry["instances"].isArray()) {
      for (const auto& id : entry["instances"])
        if (id.asString() == instance) sessions[entry["session"].asString()] = true;
    }
  }
  // The second pass keeps the journal's order, so texts come back in the order they were recorded,
  // across all of the instance's sessions.
  std::vector<std::string> texts;
  for (const auto& entry : entries) {
    if (entry["what"] == "message" && entry["label"] == label &&
        sessions.count(entry["session"].asString()))
      texts.push_back(entry["text"].asString());
  }
  return texts;
}

class SessionProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The final 0 leaves a value already in the environment alone, so a run can choose other
    // addresses.
    setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
    ASSERT_TRUE(VelkEmulator::Shared().Ready()) << VelkEmulator::Shared().Problem();
  }
};

// Follows one instance from connecting to closing. The journal is read after the probe has ended,
// so a touch that left late would still be found.
TEST_F(SessionProbeTest, ConnectsShowsFramesAndSendsInputOnlyOnceConnected) {
  const std::string instance = "probe-single-1";
  const ProbeRun run = RunProbe({"--instance", instance, "--seconds", "6", "--touch-before", "--touch-after"});
  ASSERT_EQ(run.exit_status, 0);
  const int64_t connected = run.EventAt("STATE_CONNECTED");
  ASSERT_GE(connected, 0) << "no STATE_CONNECTED";
  RecordProperty("state_connected_ms", std::to_string(connected));
  EXPECT_EQ(run.Count("event", "event", "STATE_CONNECTED"), 1);
  EXPECT_EQ(run.Count("event", "event", "STATE_CLOSED"), 1);
  EXPECT_EQ(run.Count("event", "event", "RECONNECTING"), 0);

  // Frames carry the instance as their stream id, with one first-frame line.
  EXPECT_EQ(run.Count("first_frame", "stream", instance), 1);
  // Frame counts sit in one flat object under "frames." plus the stream id. A missing key reads as
  // an empty string, which atoi turns into 0, so a stream that never showed fails the check.
  const Json::Value counts = run.Last("frame_counts");
  ASSERT_TRUE(counts.isObject());
  EXPECT_GT(std::atoi(counts["frames." + instance].asString().c_str()), 0);

  // The touch sent before STATE_CONNECTED never left; the one after it came on "km".
  int before = 0;
  int after = 0;
  for (const auto& text : Received(instance, "km")) {
    const Json::Value touch = ParseJson(text);
    if (touch["type"] != "event_touch") continue;
    // The x coordinate tells the two touches apart: 11 is the one sent before the connection, 22
    // the one sent after it.
    before += touch["x"].asDouble() == 11.0;
    after += touch["x"].asDouble() == 22.0;
  }
  EXPECT_EQ(before, 0);
  EXPECT_EQ(after, 1);
}

// Checks the label of each stream twice, once on the frames themselves and once in the mapping the
// session reports.
TEST_F(SessionProbeTest, EveryStreamOfAMultiStreamSessionCarriesItsInstance) {
  const std::vector<std::string> instances = {"probe-multi-1", "probe-multi-2", "probe-multi-3",
                                              "probe-multi-4"};
  std::vector<std::string> args = {"--multi", "--seconds", "8"};
  for (const auto& id : instances) {
    args.push_back("--instance");
    args.push_back(id);
  }
  const ProbeRun run = RunProbe(args);
  ASSERT_EQ(run.exit_status, 0);
  ASSERT_GE(run.EventAt("STATE_CONNECTED"), 0);
  // A multi-stream session has no screen configuration of its own.
  EXPECT_EQ(run.Count("event", "event", "SCREEN_CONFIG_CHANGE"), 0);
  const Json::Value counts = run.Last("frame_counts");
  // Serves as a set of SSRCs. With one first-frame line for each of the four instances, two
  // streams sharing an SSRC would leave fewer than four entries.
  std::map<std::string, bool> ssrcs;
  for (const auto& id : instances) {
    EXPECT_EQ(run.Count("first_frame", "stream", id), 1) << id;
    EXPECT_GT(std::atoi(counts["frames." + id].asString().c_str()), 0) << id;
  }
  for (const auto& line : run.lines) {
    if (line.value["type"] == "first_frame") ssrcs[line.value["ssrc"].asString()] = true;
  }
  EXPECT_EQ(ssrcs.size(), instances.size());
  // The session's mapping binds each stream's SSRC to the instance its frames carry.
  const std::string mapping = run.Last("ssrc_mapping")["mapping"].asString();
  for (const auto& line : run.lines) {
    if (line.value["type"] != "first_frame") continue;
    // An entry reads SSRC, arrow, instance: SSRC 1234 showing probe-multi-1 must appear in the
    // mapping as "1234->probe-multi-1".
    const std::string entry = line.value["ssrc"].asString() + "->" + line.value["stream"].asString();
    EXPECT_NE(mapping.find(entry), std::string::npos) << entry << " not in " << mapping;
  }
  // Four instances make five members, so frames under an unexpected stream id would raise the
  // number and fail here.
  EXPECT_EQ(counts.size(), instances.size() + 1);  // the streams and the type
}

TEST_F(SessionProbeTest, EveryLineIsOneJsonObjectWithItsType) {
  const ProbeRun run = RunProbe({"--instance", "probe-lines-1", "--seconds", "3"});
  ASSERT_EQ(run.exit_status, 0);
  ASSERT_FALSE(run.lines.empty());
  for (const auto& line : run.lines) {
    // Fatal, because looking up a name in a value that is neither an object nor null is an error
    // in JsonCpp.
    ASSERT_TRUE(line.value.isObject());
    EXPECT_TRUE(line.value["type"].isString());
  }
  EXPECT_GE(run.EventAt("STATE_CLOSED"), 0);
}

// The option --seconds comes without its value. Status 2 also proves that the probe ran, since a
// failed spawn would leave no lines either but give -1.
TEST_F(SessionProbeTest, WrongArgumentsAreRefused) {
  const ProbeRun run = RunProbe({"--seconds"});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_TRUE(run.lines.empty());
}

}  // namespace
}  // namespace velksdk::test
