/*
 * Feeds made-up pairs of receiver stats and server evidence through the classifier and checks the
 * verdict for each interval, then checks the watchdog that reports frames decoded but not
 * delivered. Every timestamp is passed in by the test, so nothing waits on a real clock. A Feed
 * keeps the classifier together with the current counters: a test advances both sides, changes a
 * value and observes. Verdicts come from differences against a stored pair, so the classifier has
 * to be primed before it can judge anything.
 */
#include <gtest/gtest.h>

#include "WeakTestSupport.h"
#include "weaknet/DecodedDeliveryWatchdog.h"
#include "weaknet/EvidenceClassifier.h"

namespace {

using namespace weaktest;

// Feeds one leg's view and the server's evidence into a classifier, one pair per step.
struct Feed {
  EvidenceClassifier c;
  LocalStats l = local();
  Evidence e = evidence();
  uint64_t lastFrameAt = 0;
  uint64_t evidenceAt = 12000;

  // The evidence arrives at `now` and the last frame lies 10 ms earlier, held at 0 because the
  // unsigned subtraction would wrap for a smaller `now`. With `fresh` false the previous frame
  // time stays, which lets a test build up silence.
  std::optional<Sample> at(uint64_t now, bool fresh = true) {
    if (fresh) lastFrameAt = now >= 10 ? now - 10 : 0;
    return c.observe(1, l, e, now, now, lastFrameAt, true);
  }
  // Primes at 0 and gives the first judged interval at 1000.
  void prime() {
    EXPECT_FALSE(at(0));
    advance(l, e);
    ASSERT_TRUE(at(1000));
  }
};

TEST(EvidenceClassifier, NeedsTwoPairsAndIntervalsOfAtLeast1000) {
  Feed f;
  EXPECT_FALSE(f.at(0)) << "first pair only primes";
  advance(f.l, f.e);
  EXPECT_FALSE(f.at(999)) << "999 ms after the snapshot: no output";
  const auto s = f.at(1000);
  ASSERT_TRUE(s) << "the 999 ms pair was not stored, so this interval is 1000 ms";
  EXPECT_TRUE(s->eligible);
  EXPECT_TRUE(s->healthy);
  EXPECT_TRUE(s->playbackOk);
  EXPECT_FALSE(s->playbackBad || s->networkBad || s->networkStalled || s->decoderLimited);
  EXPECT_EQ(s->rttMs, 50u);
}

TEST(EvidenceClassifier, EvidenceSequenceMustAdvance) {
  Feed f;
  f.prime();
  advance(f.l, f.e);
  // advance() raised the sequence, so taking one off gives the value of the pair stored at 1000.
  // The interval is a valid 1000 ms, which leaves the repeat as the reason for no output.
  f.e.sequence -= 1;  // the server repeated its sample
  EXPECT_FALSE(f.at(2000));
}

TEST(EvidenceClassifier, IntervalAbove2500IsNeutralAndClearsHistory) {
  Feed f;
  f.prime();
  advance(f.l, f.e);
  // 250 is 200 ms above the 50 of prime(), more than the 150 ms rise that the RTT cases below let
  // pass. Had the gap kept the old minimum, the sample at 4501 would be networkBad.
  f.e.rtt_ms = 250;
  const auto gap = f.at(3501);  // 2501 ms after the last pair
  ASSERT_TRUE(gap);
  EXPECT_FALSE(gap->eligible || gap->healthy || gap->networkBad);
  advance(f.l, f.e);
  const auto next = f.at(4501);
  ASSERT_TRUE(next);
  EXPECT_FALSE(next->networkBad) << "the 50 ms RTT of before the gap is forgotten";
}

struct RttCase {
  uint64_t rtt;
  bool networkBad;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failure would show the parameter as raw bytes.
void PrintTo(const RttCase& c, std::ostream* os) { *os << "rtt " << c.rtt; }
class EvidenceClassifierRtt : public ::testing::TestWithParam<RttCase> {};

TEST_P(EvidenceClassifierRtt, JumpAboveTenSecondMinimum) {
  Feed f;
  f.prime();  // RTT 50 recorded at 1000
  advance(f.l, f.e);
  f.e.rtt_ms = GetParam().rtt;
  const auto s = f.at(2000);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->networkBad, GetParam().networkBad);
  EXPECT_EQ(s->healthy, !GetParam().networkBad);
}

// Against the minimum of 50, 200 is a rise of exactly 150 ms and still healthy; 201 makes it 151
// and is bad.
INSTANTIATE_TEST_SUITE_P(Boundary, EvidenceClassifierRtt,
                         ::testing::Values(RttCase{200, false}, RttCase{201, true}));

TEST(EvidenceClassifier, RttMinimumAgesOutAfter10001Ms) {
  Feed f;
  f.prime();  // 50 ms at 1000
  // 190 is 140 ms above 50 and so not a jump. Steps of one second stay below the 2500 ms gap
  // limit, so the 50 ms entry can leave by age but not by a cleared history.
  for (uint64_t t = 2000; t <= 11000; t += 1000) {
    advance(f.l, f.e);
    f.e.rtt_ms = 190;
    ASSERT_TRUE(f.at(t));
  }
  advance(f.l, f.e);
  f.e.rtt_ms = 320;  // 270 above 50, 130 above 190
  const auto held = f.at(12000);  // the 50 ms entry is 11000 ms old: gone
  ASSERT_TRUE(held);
  EXPECT_FALSE(held->networkBad);
}

struct FreezeCase {
  uint64_t sourceFrames;
  bool playbackBad;
};
void PrintTo(const FreezeCase& c, std::ostream* os) { *os << c.sourceFrames << " frames"; }
class EvidenceClassifierFreeze : public ::testing::TestWithParam<FreezeCase> {};

TEST_P(EvidenceClassifierFreeze, CountsOnlyWhenSourceSendsMoreThanTwoFramesASecond) {
  Feed f;
  f.prime();
  // The freeze of 0.9 s in a 1 s interval is far over the limit in both cases, so the verdict
  // hangs on the source frame count: 2 in that second is too few to judge, 3 is enough.
  advance(f.l, f.e, GetParam().sourceFrames);
  *f.l.renderFreezeSeconds += 0.9;
  const auto s = f.at(2000);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->playbackBad, GetParam().playbackBad);
}

INSTANTIATE_TEST_SUITE_P(Boundary, EvidenceClassifierFreeze,
                         ::testing::Values(FreezeCase{2, false}, FreezeCase{3, true}));

TEST(EvidenceClassifier, FreezeThresholdIsAFifthOfTheInterval) {
  // A fifth of the 1000 ms interval is 0.2 s, and exactly that much is still accepted. Each value
  // gets a new Feed, so the freeze of one cannot count towards the other.
  for (auto [freeze, bad] : {std::pair{0.200, false}, std::pair{0.202, true}}) {
    Feed f;
    f.prime();
    advance(f.l, f.e);
    *f.l.renderFreezeSeconds += freeze;
    const auto s = f.at(2000);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->playbackBad, bad) << freeze;
  }
}

struct MatchCase {
  const char* name;
  // Takes the whole Feed because a case may alter the evidence, the local counters or the arrival
  // time.
  std::function<void(Feed&)> change;
};
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }
class EvidenceClassifierMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(EvidenceClassifierMatch, UnmatchedEvidenceGivesNeutral) {
  Feed f;
  EXPECT_FALSE(f.at(10000));
  advance(f.l, f.e);
  ASSERT_TRUE(f.at(11000));
  advance(f.l, f.e);
  GetParam().change(f);
  // Calls observe() directly because at() always uses `now` as the arrival time of the evidence.
  // The pairs lie at 10000, 11000 and 12000, so the interval itself is valid and a neutral verdict
  // comes from the change alone.
  const auto s = f.c.observe(1, f.l, f.e, f.evidenceAt, 12000, 11990, true);
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->eligible || s->healthy || s->playbackOk);
}

// Both ages are set 1 ms past the 3000 ms window, and the future case 1 ms past `now`. The two
// regressions put a running counter below its value in the stored pair, where a difference would
// have no meaning.
INSTANTIATE_TEST_SUITE_P(
    Cases, EvidenceClassifierMatch,
    ::testing::Values(
        MatchCase{"null_source", [](Feed& f) { f.e.source_id.clear(); }},
        MatchCase{"other_track", [](Feed& f) { f.e.track = "weak"; }},
        MatchCase{"weak_unavailable", [](Feed& f) { f.e.weak_available = false; }},
        MatchCase{"no_source_age", [](Feed& f) { f.e.source_age_ms.reset(); }},
        MatchCase{"source_age_3001", [](Feed& f) { f.e.source_age_ms = 3001; }},
        MatchCase{"evidence_3001_old", [](Feed& f) { f.evidenceAt = 12000 - 3001; }},
        MatchCase{"evidence_from_future", [](Feed& f) { f.evidenceAt = 12001; }},
        MatchCase{"counter_regression", [](Feed& f) { f.e.forwarded_packets = 1; }},
        MatchCase{"local_regression", [](Feed& f) { f.l.bytesReceived = 1; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EvidenceClassifier, EvidenceAtTheWindowEdgeStillMatches) {
  Feed f;
  EXPECT_FALSE(f.at(10000));
  advance(f.l, f.e);
  f.e.source_age_ms = 3000;
  // The source age and the age on arrival are both 3000 here. They are checked one by one, not as
  // a sum: 6000 ms together still matches.
  const auto s = f.c.observe(1, f.l, f.e, 11000 - 3000, 11000, 10990, true);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->eligible);
}

TEST(EvidenceClassifier, DecoderLimitedWhenDecodingFallsBehindAndIsSlow) {
  Feed f;
  f.prime();
  // 17 frames in 0.68 s are 40 ms each, longer than the 33 ms between frames at 30 a second.
  advance(f.l, f.e);
  *f.l.framesDecoded -= 13;  // 17 of 30 decoded
  *f.l.totalDecodeTime += 17 * 0.04;
  const auto s = f.at(2000);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->decoderLimited);
  EXPECT_FALSE(s->healthy);
}

TEST(EvidenceClassifier, NetworkStallNeedsSilenceForTheWindow) {
  Feed f;
  f.prime();  // last frame at 990
  for (uint64_t t = 2000; t <= 4000; t += 1000) {
    // The server forwards, but nothing reaches the leg.
    f.e.sequence += 1;
    f.e.source_frames += 30;
    f.e.forwarded_packets += 100;
    // `false` leaves the last frame at 990, so the silence is 1010, 2010 and then 3010 ms. Only
    // the third reaches 3000 and counts as a stall, though playback is bad from the first.
    const auto s = f.at(t, false);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->eligible);
    EXPECT_EQ(s->networkStalled, t - 990 >= 3000) << t;
    EXPECT_TRUE(s->playbackBad) << "no frame for more than a fifth of the interval";
  }
}

TEST(EvidenceClassifier, DisabledOrWithoutStatsResetsAndStartsOver) {
  Feed f;
  f.prime();
  // Only 500 ms after the stored pair, yet there is output: switching off does not wait for a full
  // interval. Without the reset, the call at 2500 would find the pair of 1000 and return a sample.
  const auto off = f.c.observe(1, f.l, f.e, 1500, 1500, 1490, false);
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->eligible);
  advance(f.l, f.e);
  EXPECT_FALSE(f.at(2500)) << "primes again after the reset";
}

TEST(DecodedDeliveryWatchdog, FiresAfter3000MsThenHoldsFor10000) {
  DecodedDeliveryWatchdog w;
  std::vector<std::pair<uint64_t, uint64_t>> fired;  // (when, stall length)
  uint64_t decoded = 0;
  for (uint64_t t = 0; t <= 14000; t += 1000) {
    decoded += 30;
    if (auto stall = w.observe("big/1/1234", t, decoded, 5, true)) fired.emplace_back(t, *stall);
  }
  // The second length runs from the first report, 13000 - 3000, not from the start of the stall.
  EXPECT_EQ(fired, (std::vector<std::pair<uint64_t, uint64_t>>{{3000, 3000}, {13000, 10000}}));
}

TEST(DecodedDeliveryWatchdog, QuietWhenFramesArriveOrSamplesTooDenseOrKeyChanges) {
  DecodedDeliveryWatchdog w;
  uint64_t decoded = 0, arrivals = 0;
  for (uint64_t t = 0; t <= 6000; t += 1000) {
    decoded += 30;
    arrivals += 30;
    EXPECT_FALSE(w.observe("k", t, decoded, arrivals, true));
  }
  DecodedDeliveryWatchdog spaced;  // samples more than 2500 ms apart never build a stall
  decoded = 0;
  for (uint64_t t = 0; t <= 20000; t += 2501) {
    decoded += 30;
    EXPECT_FALSE(spaced.observe("k", t, decoded, 0, true));
  }
  DecodedDeliveryWatchdog keyed;  // a key change starts over
  decoded = 0;
  for (uint64_t t = 0; t <= 6000; t += 1000) {
    decoded += 30;
    // The key alternates with each sample, so no two neighbours share one and the stall time never
    // adds up.
    EXPECT_FALSE(keyed.observe(t % 2000 ? "a" : "b", t, decoded, 0, true));
  }
  EXPECT_FALSE(keyed.observe("b", 7000, std::nullopt, 0, true));
}

}  // namespace
