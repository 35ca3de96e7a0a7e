/*
 * Checks the batch session call from the items handed in to the results handed back, with the
 * emulator playing the service. A test sets a scenario rule or a fault, calls run, which blocks
 * until the callback has delivered, and then compares the outcome with what was expected. What
 * went over the wire is read afterwards from the emulator's journal. The journal keeps growing
 * between calls, so a test that counts requests a second time has to clear it first.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "VornEmulator.h"
#include "WireTestSupport.h"
#include "core/engine/AESUtil.h"

namespace vorntest {
namespace {

using namespace std::chrono;
using Signaling = corvane::VornSignaling;

struct BatchOutcome {
  bool called = false;
  // Kept beside called so that a second callback arriving before run copies the outcome shows up
  // as 2.
  int calls = 0;
  bool ok = false;
  int status = 0;
  std::vector<Signaling::SessionResult> results;
};

class VornBatchCreate : public VornEmulatorTest {
 protected:
  // Token and offer are derived from the room, so a body or result can be matched to its item:
  // room "r2" gives token "tok-r2" and offer "v=0 offer r2".
  static Signaling::BatchSessionItem item(const std::string& room, const std::string& region = "") {
    Signaling::BatchSessionItem i;
    i.room = room;
    i.uid = "u";
    i.token = "tok-" + room;
    i.tracks = "big:recv,small:recv:off";
    i.region = region;
    i.offer = "v=0 offer " + room;
    return i;
  }
  // Turns the asynchronous call into a blocking one. The wait ends on called and not on ok,
  // because a failed batch has to wake the test as well.
  BatchOutcome run(const std::vector<Signaling::BatchSessionItem>& items) {
    std::mutex mutex;
    std::condition_variable cv;
    BatchOutcome outcome;
    Signaling::sessionCreateBatch(base(), items, nullptr, 0,
                                  [&](bool ok, int status, const std::vector<Signaling::SessionResult>& results) {
                                    // The lock is held across the notify, so the waiting thread
                                    // cannot return and destroy the condition variable while the
                                    // callback is still using it.
                                    std::lock_guard<std::mutex> lock(mutex);
                                    outcome.called = true;
                                    ++outcome.calls;
                                    outcome.ok = ok;
                                    outcome.status = status;
                                    outcome.results = results;
                                    cv.notify_all();
                                  },
                                  services());
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(cv.wait_for(lock, seconds(20), [&] { return outcome.called; }));
    return outcome;
  }
  // The request body the service received, inflated.
  static Json::Value sentBatch(const Json::Value& post) {
    // The journal holds the body as Base64 text, since compressed bytes cannot be carried in a
    // JSON string as they are.
    const std::string raw = corvane::AESUtil::Base64Decode(post["body"].asString());
    // A single inflate call has to fit its whole output here. A body above 16 MiB would not reach
    // Z_STREAM_END and would fail the check below.
    std::string out(16 * 1024 * 1024, '\0');
    uLongf size = out.size();
    z_stream s{};
    // 31 is 15 + 16: the largest window, and a gzip wrapper required. A bare zlib or deflate
    // stream is rejected.
    inflateInit2(&s, 31);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    s.avail_in = static_cast<uInt>(raw.size());
    s.next_out = reinterpret_cast<Bytef*>(&out[0]);
    s.avail_out = static_cast<uInt>(size);
    EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END) << "one complete gzip stream";
    // Cuts the unused zero bytes off the buffer, so the parser sees the JSON text and nothing
    // after it.
    out.resize(s.total_out);
    inflateEnd(&s);
    return wiretest::parse(out);
  }
};

// With no items the callback still has to come, or run would time out. It reports success with
// status 0, as there was no HTTP exchange to take a status from.
TEST_F(VornBatchCreate, AnEmptyBatchSendsNothing) {
  const BatchOutcome outcome = run({});
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(outcome.results.empty());
  EXPECT_EQ(vornRequests("POST").size(), 0u);
}

TEST_F(VornBatchCreate, SendsOneGzipBodyAndGetsOneResultPerItemInOrder) {
  for (const char* mode : {"ok", "reversed"}) {
    // Without this the second mode would find the first mode's POST as well, and the count of one
    // below would fail.
    emulator_->clearJournal();
    Json::Value rule;
    rule["batch"] = mode;
    scenario(rule);
    const BatchOutcome outcome = run({item("r/1"), item("r2"), item("r3")});
    ASSERT_TRUE(outcome.ok) << mode;
    EXPECT_EQ(outcome.status, 200);
    ASSERT_EQ(outcome.results.size(), 3u);
    // The batch status is 200 while each item carries its own 201, so the two levels are checked
    // separately.
    for (size_t i = 0; i < 3; ++i) {
      const Signaling::SessionResult& r = outcome.results[i];
      EXPECT_TRUE(r.ok);
      EXPECT_EQ(r.status, 201);
      EXPECT_NE(r.answer.find("s=vorn-answer"), std::string::npos);
      EXPECT_FALSE(r.sessionId.empty());
      EXPECT_NE(r.location.find(r.sessionId), std::string::npos);
      EXPECT_EQ(r.eoLogUuid, "batch-log");
    }
    // Each result answers its own item: the rooms show in the locations.
    EXPECT_NE(outcome.results[0].location.find("/session/r/"), std::string::npos) << mode;
    // Room "r3" was sent last and has to come back last in both modes. Together with "r/1" in
    // first place this shows that results are placed by item and not by their position in the
    // reply.
    EXPECT_NE(outcome.results[2].location.find("/session/r3/"), std::string::npos) << mode;

    const Json::Value posts = vornRequests("POST");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0]["path"].asString(), "/session/batch");
    EXPECT_EQ(posts[0]["headers"]["Content-Type"].asString(), "application/json");
    // The body is compressed, yet the request is expected to carry no header saying so. Tokens
    // travel inside the body, one per item, so there is no Authorization header either.
    EXPECT_FALSE(posts[0]["headers"].isMember("Content-Encoding"));
    EXPECT_FALSE(posts[0]["headers"].isMember("Authorization"));
    const Json::Value sent = sentBatch(posts[0]);
    ASSERT_EQ(sent["sessions"].size(), 3u);
    // Traces item "r/1": resource_id joins room and uid to "r/1/u", and the colons and comma of
    // the tracks text are percent-encoded in the query. Members appear in alphabetical order
    // because jsoncpp keeps object keys sorted.
    EXPECT_EQ(wiretest::compact(sent["sessions"][0]),
              R"({"offer":"v=0 offer r/1","query":"tracks=big%3Arecv%2Csmall%3Arecv%3Aoff&connection_attempt=initial",)"
              R"("resource_id":"r/1/u","token":"tok-r/1"})");
  }
}

TEST_F(VornBatchCreate, RegionHeaderOnlyWhenTheItemsAgree) {
  struct Case {
    std::vector<std::string> regions;
    const char* header;
  };
  // The position of an empty region matters. Leading empty ones are passed over, so "", "eu-1",
  // "eu-1" gives "eu-1", but an empty one after a named region counts as disagreement, so "eu-1",
  // "", "eu-1" gives no header.
  const Case cases[] = {{{"", "eu-1", "eu-1"}, "eu-1"}, {{"eu-1", "", "eu-1"}, nullptr}, {{"", "", ""}, nullptr},
                        {{"eu-1", "eu-2"}, nullptr}};
  for (const Case& c : cases) {
    emulator_->clearJournal();
    std::vector<Signaling::BatchSessionItem> items;
    for (size_t i = 0; i < c.regions.size(); ++i) items.push_back(item("r" + std::to_string(i), c.regions[i]));
    ASSERT_TRUE(run(items).ok);
    const Json::Value headers = vornRequests("POST")[0]["headers"];
    if (c.header) {
      EXPECT_EQ(headers["X-RTC-Region"].asString(), c.header);
    } else {
      EXPECT_FALSE(headers.isMember("X-RTC-Region"));
    }
  }
}

TEST_F(VornBatchCreate, ReplyElementsFillTheirItems) {
  struct Case {
    const char* name;
    const char* reply;
    bool ok;
    // per item: ok, status, error
    std::vector<std::tuple<bool, int, std::string>> results;
  };
  // In the first case index 1 comes before index 0, and the elements 5, 7 and -1 match no item and
  // are skipped without failing the batch. Item 2 gets no element and keeps false, 0 and an empty
  // error. In the second, item 0 reports the route_changed answer text in place of "busy", item 1
  // keeps "banned" because "x" is no such text, and item 2 takes the later of its two elements. A
  // member of the wrong type fails the whole batch and leaves no results.
  const Case cases[] = {
      {"index 1 before 0, 2 missing, 5 out of range",
       R"({"results":[{"index":1,"status":201,"ok":true,"answer":"a1","location":"l1","session_id":"s1"},)"
       R"({"index":0,"status":201,"ok":true,"answer":"a0"},{"index":5,"ok":true},7,)"
       R"({"index":-1,"ok":true}]})",
       true,
       {{true, 201, ""}, {true, 201, ""}, {false, 0, ""}}},
      {"refusals, retryable answer text wins",
       R"({"results":[{"index":0,"status":503,"ok":false,"error":"busy","answer":"{\"error\":\"route_changed\"}"},)"
       R"({"index":1,"status":403,"ok":false,"error":"banned","answer":"x"},{"index":2,"status":201,"ok":true},)"
       R"({"index":2,"status":409,"ok":false,"error":"later wins"}]})",
       true,
       {{false, 503, R"({"error":"route_changed"})"}, {false, 403, "banned"}, {false, 409, "later wins"}}},
      {"string index is malformed", R"({"results":[{"index":"0","ok":true}]})", false, {}},
      {"string ok is malformed", R"({"results":[{"index":0,"ok":"yes"}]})", false, {}},
      {"no results member", R"({"items":[]})", false, {}},
  };
  for (const Case& c : cases) {
    Json::Value rule;
    rule["batchReply"] = wiretest::parse(c.reply);
    scenario(rule);
    const BatchOutcome outcome = run({item("a"), item("b"), item("c")});
    EXPECT_EQ(outcome.calls, 1) << c.name;
    EXPECT_EQ(outcome.ok, c.ok) << c.name;
    // The status stays 200 even for malformed replies: it tells how the HTTP exchange went, while
    // ok tells whether the content could be used.
    EXPECT_EQ(outcome.status, 200) << c.name;
    // Has to stop the test on a mismatch, because the loop below indexes both lists by the
    // expected size.
    ASSERT_EQ(outcome.results.size(), c.results.size()) << c.name;
    for (size_t i = 0; i < c.results.size(); ++i) {
      EXPECT_EQ(outcome.results[i].ok, std::get<0>(c.results[i])) << c.name << " #" << i;
      EXPECT_EQ(outcome.results[i].status, std::get<1>(c.results[i])) << c.name << " #" << i;
      EXPECT_EQ(outcome.results[i].error, std::get<2>(c.results[i])) << c.name << " #" << i;
    }
  }
}

TEST_F(VornBatchCreate, UnreadableRepliesFailTheBatch) {
  const char* modes[] = {"plain", "bomb"};
  for (const char* mode : modes) {
    Json::Value rule;
    rule["batch"] = mode;
    scenario(rule);
    const BatchOutcome outcome = run({item("a"), item("b")});
    EXPECT_FALSE(outcome.ok) << mode;
    EXPECT_EQ(outcome.status, 200) << mode;
    EXPECT_TRUE(outcome.results.empty()) << mode;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // ru_maxrss is the peak of the whole process since it started, so memory used by earlier tests
  // in the same run counts towards the 150 MiB limit.
  if (kPeakRssMeaningful) {
    EXPECT_LT(usage.ru_maxrss, 150 * 1024) << "peak RSS in KiB: the inflate stops at its cap";
  }
}

TEST_F(VornBatchCreate, HttpFailuresAreNotRetriedButALostConnectionIsOnce) {
  Json::Value fault;
  fault["service"] = "vorn";
  fault["path"] = "/session/batch";
  fault["action"] = "status";
  fault["status"] = 503;
  // The fault is used up by one request. A retry would therefore succeed, so both the 503 outcome
  // and the single POST show that none was made.
  fault["times"] = 1;
  emulator_->addFault(fault);
  BatchOutcome outcome = run({item("a")});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.status, 503);
  EXPECT_EQ(vornRequests("POST").size(), 1u);

  emulator_->clearJournal();
  // The same fault object is sent again with only the action changed. It again applies once, so
  // the second attempt gets through and the batch ends well.
  fault["action"] = "drop";
  emulator_->addFault(fault);
  outcome = run({item("a")});
  EXPECT_TRUE(outcome.ok) << "the connection lost once is tried again";
  EXPECT_GE(vornRequests("POST").size(), 2u);
}

TEST_F(VornBatchCreate, NoResponseAtAllIsTriedOnceMoreAfter200Ms) {
  std::mutex mutex;
  std::condition_variable cv;
  bool called = false;
  // Starts at the opposite of the expected outcome, as status does with -1, so the checks pass
  // only if the callback really wrote both.
  bool ok = true;
  int status = -1;
  const auto start = steady_clock::now();
  steady_clock::time_point end;
  // Nothing listens on port 1 of the loopback address.
  Signaling::sessionCreateBatch("https://127.0.0.1:1", {item("a")}, nullptr, 0,
                                [&](bool batchOk, int httpStatus, const std::vector<Signaling::SessionResult>&) {
                                  std::lock_guard<std::mutex> lock(mutex);
                                  called = true;
                                  ok = batchOk;
                                  status = httpStatus;
                                  // Taken inside the callback, so the time the test thread needs
                                  // to wake up is not part of the measured span.
                                  end = steady_clock::now();
                                  cv.notify_all();
                                },
                                services());
  std::unique_lock<std::mutex> lock(mutex);
  ASSERT_TRUE(cv.wait_for(lock, seconds(20), [&] { return called; }));
  EXPECT_FALSE(ok);
  EXPECT_EQ(status, 0);
  // A refused loopback connection fails almost at once, so a span of 200 ms or more has to come
  // from the pause before the second attempt.
  EXPECT_GE(duration_cast<milliseconds>(end - start).count(), 200);
}

}  // namespace
}  // namespace vorntest
