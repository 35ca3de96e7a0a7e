/*
 * Runs the edge round-trip probe against the emulator's STUN responder, with configured
 * credentials, with the built-in ones and with a responder that stays silent. A leg is given an
 * answer that permits probing, sample hands a probe to the pool, and the result comes back through
 * a callback and through latest. The credentials travel through environment variables, so they
 * have to be in place before the base suite set-up runs. The responder's request count shows how
 * many probes really went out.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>

#include "VornEmulator.h"
#include "probe/ProbePool.h"
#include "probe/VornEdgeRtt.h"

namespace {

using namespace corvane;
using namespace std::chrono;

const char* const kUfrag = "Edge4ufrag";

// The edge round-trip probe against the emulator's STUN responder, which
// shares the made-up probe credentials through the environment.
class VornEdgeStunTest : public vorntest::VornEmulatorTest {
 protected:
  // Hides the base version, so it has to call it itself, and only after the variables are set. The
  // last argument of setenv makes these values replace any already present.
  static void SetUpTestSuite() {
    setenv("VORN_EDGE_PROBE_USER_PREFIX", "emu-pre-", 1);
    setenv("VORN_EDGE_PROBE_USER_SUFFIX", "-emu-post", 1);
    setenv("VORN_EDGE_PROBE_PASSWORD_PREFIX", "not-a-real-key-", 1);
    VornEmulatorTest::SetUpTestSuite();
  }
  static std::string stun() { return emulator_->address("vornStun"); }
  static int stunRequests() { return emulator_->control("GET", "/vorn/stun")["requests"].asInt(); }
  // Holds what a probe needs: a usable ufrag and the x-rtc-edge-rtt attribute. The edge candidate
  // makes playbackRtt rely on the measured value instead of the fallback passed to it.
  static std::string answer() {
    return "v=0\r\na=ice-ufrag:" + std::string(kUfrag) + "\r\na=candidate:edge1 1 udp 1 127.0.0.1 9 typ host\r\n"
           "a=x-rtc-edge-rtt:1\r\n";
  }
  // Returns once every worker of the pool is free again.
  static void drain(vornprobe::ProbePool& pool) {
    // Markers queue behind probes offered earlier, so a marker gets its turn only after those have
    // been taken by a worker. Refused offers are repeated and not counted, so exactly kWorkers
    // markers are accepted.
    std::atomic<int> markers{0};
    for (int offered = 0; offered < int(vornprobe::ProbePool::kWorkers);) {
      if (pool.offer([&markers] { ++markers; })) ++offered;
      else std::this_thread::sleep_for(milliseconds(50));  // polling while the queue is full
    }
    // ASSERT macros need a function returning void, so drain has to keep that return type. A
    // failure here ends drain but not the test that called it.
    ASSERT_TRUE(waitUntil([&] { return markers.load() == int(vornprobe::ProbePool::kWorkers); }));
  }
};

TEST_F(VornEdgeStunTest, AnsweringEdgeGivesARoundTrip) {
  vornprobe::ProbePool pool;
  VornEdgeRtt edge(&pool);
  edge.setAnswer(1, answer());
  std::promise<int64_t> measured;
  // sample returns what is known at that moment, which is 0 for a new leg; the measurement follows
  // in the callback. A promise accepts one value only, so a second callback would throw.
  EXPECT_EQ(edge.sample(1, stun(), "127.0.0.1", [&measured](int64_t rtt) { measured.set_value(rtt); }), 0);
  auto result = measured.get_future();
  ASSERT_EQ(result.wait_for(seconds(20)), std::future_status::ready);
  EXPECT_GT(result.get(), 0);
  EXPECT_GT(edge.latest(1), 0);
  // 99 is the fallback round trip. Getting the measured value back shows that the probe result is
  // preferred on the same path.
  EXPECT_EQ(edge.playbackRtt(1, 99, stun(), "127.0.0.1"), edge.latest(1));
  EXPECT_EQ(stunRequests(), 1);
}

// Without anything in the environment the SDK's own texts are used, which
// the emulator's edge accepts as the service's do.
class VornEdgeStunDefaultsTest : public VornEdgeStunTest {
 protected:
  // Clears values that the other suite may have left in this process. It calls the emulator
  // fixture's set-up directly, because the parent's version would set the variables again.
  static void SetUpTestSuite() {
    for (const char* name :
         {"VORN_EDGE_PROBE_USER_PREFIX", "VORN_EDGE_PROBE_USER_SUFFIX", "VORN_EDGE_PROBE_PASSWORD_PREFIX"})
      unsetenv(name);
    VornEmulatorTest::SetUpTestSuite();
  }
};

TEST_F(VornEdgeStunDefaultsTest, AnsweringEdgeGivesARoundTripWithoutConfiguredCredentials) {
  vornprobe::ProbePool pool;
  VornEdgeRtt edge(&pool);
  edge.setAnswer(1, answer());
  std::promise<int64_t> measured;
  edge.sample(1, stun(), "127.0.0.1", [&measured](int64_t rtt) { measured.set_value(rtt); });
  auto result = measured.get_future();
  ASSERT_EQ(result.wait_for(seconds(20)), std::future_status::ready)
      << "no round trip without credentials in the environment; the edge verified " << stunRequests() << " requests";
  EXPECT_GT(result.get(), 0);
  EXPECT_EQ(stunRequests(), 1);
}

TEST_F(VornEdgeStunTest, SilentEdgeFillsEightWorkersAndEightPlaces) {
  scenario([] {
    Json::Value s;
    s["stun"] = "silent";
    return s;
  }());
  // The responder's counter may already include requests from earlier tests, so the checks below
  // work with the difference from this value.
  const int before = stunRequests();
  vornprobe::ProbePool pool;
  std::vector<std::unique_ptr<VornEdgeRtt>> legs;
  std::atomic<int> answers{0};
  // Each leg offers one probe. Eight can run and eight can wait, so at most 16 of the 100 are
  // accepted and at least 84 are refused.
  for (int i = 0; i < 100; ++i) {
    legs.push_back(std::make_unique<VornEdgeRtt>(&pool));
    legs.back()->setAnswer(1, answer());
    legs.back()->sample(1, stun(), "", [&answers](int64_t) { ++answers; });
  }
  ASSERT_TRUE(waitUntil([&] { return stunRequests() - before >= 8; }));
  // Lets the waiting probes start before the requests are counted; otherwise the number could
  // still rise after it was read.
  drain(pool);
  const int sent = stunRequests() - before;
  EXPECT_GE(sent, 8);
  EXPECT_LE(sent, 16) << "eight running, at most eight waiting; the others were refused";
  EXPECT_EQ(answers.load(), 0);
  // A probe without a reply must leave no trace: neither a callback nor a stored value, for
  // accepted and refused legs alike.
  for (const auto& leg : legs) EXPECT_EQ(leg->latest(1), 0);
}

}  // namespace
