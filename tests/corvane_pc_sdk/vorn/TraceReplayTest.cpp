#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "SimulatedLeg.h"

namespace {

using namespace weaktest;

// What a runtime sent and reported while replaying a trace, and what the trace expects.
struct Outcome {
  std::vector<std::string> sent, reports, expectedSent, expectedReports;
};

// Feeds every input line of a JSON-lines trace to a fresh runtime at its recorded time.
Outcome replay(const std::string& path) {
  Outcome out;
  Recorder rec;
  Runtime rt(rec.host());
  uint64_t generation = 0;
  std::ifstream in(path);
  std::string text;
  while (std::getline(in, text)) {
    if (text.empty()) continue;
    const Json::Value line = parse(text);
    const uint64_t at = line["at"].asUInt64();
    const std::string kind = line["kind"].asString();
    const Json::Value& body = line["body"];
    if (kind == "start") {
      generation = body["generation"].asUInt64();
      rt.start(generation, body["requested"].asString(), body["effective"].asString(), true, 1,
               at, body["nonce"].asString(), false);
    } else if (kind == "sample") {
      rt.sample(localFromJson(body), at, line["last_frame_at"].asUInt64(), true);
    } else if (kind == "message") {
      rt.handle("sfu", body, at);
    } else if (kind == "frame") {
      rt.frame(body.asString(), generation, at);
    } else if (kind == "sent") {
      out.expectedSent.push_back(compact(body));
    } else if (kind == "report") {
      out.expectedReports.push_back(compact(body));
    }
  }
  for (const Json::Value& m : rec.sent) out.sent.push_back(compact(m));
  for (const Json::Value& r : rec.reports) out.reports.push_back(compact(r));
  return out;
}

const std::string kTrace = std::string(WEAK_TEST_DATA_DIR) + "/weak_cycle_trace.jsonl";

TEST(TraceReplay, RecordedCycleReplaysToTheSameMessagesAndActions) {
  const Outcome first = replay(kTrace);
  ASSERT_GT(first.expectedSent.size(), 10u) << kTrace;
  EXPECT_EQ(first.sent, first.expectedSent);
  EXPECT_EQ(first.reports, first.expectedReports);
  const Outcome second = replay(kTrace);
  EXPECT_EQ(second.sent, first.sent);
  EXPECT_EQ(second.reports, first.reports);
}

// Writes the trace of the scripted cycle when WEAK_TRACE_WRITE names a file, so
// the recorded trace can be renewed after a deliberate change of behaviour.
TEST(TraceReplay, ScriptedCycleMatchesTheRecordedTrace) {
  SimulatedLeg leg;
  leg.start();
  leg.clock.advanceTo(5400);
  leg.badNetwork = true;
  leg.clock.advanceTo(30000);
  if (const char* path = std::getenv("WEAK_TRACE_WRITE")) {
    std::ofstream out(path);
    for (const Json::Value& line : leg.trace) out << compact(line) << '\n';
  }
  std::vector<std::string> live;
  for (const Json::Value& line : leg.trace) {
    if (line["kind"] == "sent") live.push_back(line["body"]["op"].asString());
  }
  std::vector<std::string> recorded;
  for (const std::string& m : replay(kTrace).sent) recorded.push_back(parse(m)["op"].asString());
  EXPECT_EQ(live, recorded);
}

}  // namespace
