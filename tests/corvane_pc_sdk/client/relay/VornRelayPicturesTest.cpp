// A minute of the Vorn edge's 720p30 H.264 picture through a relay that loses
// 5 % of the datagrams and delays each by 50 ms each way: the leg asks for
// what it lost, shows no damaged picture and no long freeze, its
// statistics hold every freeze the picture showed, and its network-quality
// round trip is the relay's added one.
#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "rtc/PeerConnection.h"

#include "RelayFigures.h"
#include "StampedPictureSink.h"
#include "VornLegRig.h"

namespace corvane::test {
namespace {

class VornRelayPicturesTest : public VornLegTest {
 protected:
  // Outlives the leg, which the base's TearDown stops.
  StampedPictureSink pictures{kPad};
  void TearDown() override {
    VornLegTest::TearDown();
    emulator_->control("DELETE", "/relay");
    unsetenv("VORN_WEAK_AUTOMATIC");
  }
  // The last session report's receive side the leg sent the edge.
  static Json::Value lastReceiveReport() {
    Json::Value last;
    for (const auto& text : edgeMessages()) {
      if (text.find("__rtc_session_stats") == std::string::npos) continue;
      Json::Value frame, payload;
      if (!Json::Reader().parse(text, frame)) continue;
      const Json::Value& inner = frame["payload"];
      if (inner.isString() ? Json::Reader().parse(inner.asString(), payload) : (payload = inner, true))
        if (payload["__rtc_session_stats"]["sub"].isObject()) last = payload["__rtc_session_stats"]["sub"];
    }
    return last;
  }
  // The freezes the leg's received video counted (what its weak-network
  // sample reads), summed over its inbound video streams.
  struct CountedFreezes {
    double count = 0, seconds = 0;
  };
  std::optional<CountedFreezes> countedFreezes() {
    auto peer = leg_ ? leg_->currentPeerConnection() : nullptr;
    if (!peer) return std::nullopt;
    struct Answer {
      std::mutex mutex;
      std::optional<CountedFreezes> freezes;
    };
    auto answer = std::make_shared<Answer>();
    peer->getStats([answer](std::shared_ptr<const rtc::StatsReport> report) {
      CountedFreezes counted;
      if (report)
        for (const rtc::Stats* inbound : report->ofType("inbound-rtp")) {
          if (inbound->text("kind").value_or("") != "video") continue;
          counted.count += inbound->number("freezeCount").value_or(0);
          counted.seconds += inbound->number("totalFreezesDuration").value_or(0);
        }
      std::lock_guard<std::mutex> lock(answer->mutex);
      answer->freezes = counted;
    });
    const auto answered = [answer] {
      std::lock_guard<std::mutex> lock(answer->mutex);
      return answer->freezes.has_value();
    };
    if (!waitUntil(answered)) return std::nullopt;
    std::lock_guard<std::mutex> lock(answer->mutex);
    return answer->freezes;
  }
};

TEST_F(VornRelayPicturesTest, AMinuteThroughALossyRelayShowsEveryPictureWhole) {
  // The big tier throughout: the weak-network switch to the small tiers has tests of its own.
  setenv("VORN_WEAK_AUTOMATIC", "0", 1);
  const Json::Value shaped = emulator_->control("PUT", "/relay", lossyShape());
  ASSERT_TRUE(shaped["ok"].asBool()) << "the emulator's relay did not start: " << shaped.toStyledString();
  leg_ = makeLeg();
  leg_->setVideoSink(&pictures);
  startLeg(leg_);
  ASSERT_TRUE(pictures.waitPictures(1, std::chrono::seconds(30))) << "no picture came through the relay";
  const auto span = streamSeconds();
  ASSERT_TRUE(pictures.waitCapturedSpan(span, span * 3))
      << "the pictures shown spanned only " << pictures.counts().capturedSpan.count() / 1000 << " ms of capture";
  // The report of the streaming minute reaches the edge after it.
  ASSERT_TRUE(waitUntil([] { return lastReceiveReport()["nackCount"].asInt64() > 0; }))
      << "no session report counted a NACK: " << lastReceiveReport().toStyledString();
  const auto shown = pictures.counts();
  const Json::Value receive = lastReceiveReport();
  const Json::Value relay = emulator_->control("GET", "/relay");
  const auto roundTrips = reportedRoundTrips(observer_.calls());
  // Read after the pictures above, so after the last freeze they show ended.
  const auto counted = countedFreezes();
  ASSERT_TRUE(counted) << "the leg's connection gave no statistics";
  std::printf("vorn: %d pictures %dx%d over %lld ms of capture; relay dropped %lld of %lld towards the client "
              "(%lld retransmissions passed), %lld of %lld towards the phone; leg packetsLost %lld nackCount %lld; longest gap %lld ms, "
              "%d freezes of %lld ms or more (%lld ms), the leg counted %.0f (%.3f s); round trips %s ms\n",
              shown.pictures, shown.width, shown.height, static_cast<long long>(shown.capturedSpan.count() / 1000),
              static_cast<long long>(relay["client"]["dropped"].asInt64()),
              static_cast<long long>(relay["client"]["dropped"].asInt64() + relay["client"]["forwarded"].asInt64()),
              static_cast<long long>(relay["client"]["retransmissions"].asInt64()),
              static_cast<long long>(relay["phone"]["dropped"].asInt64()),
              static_cast<long long>(relay["phone"]["dropped"].asInt64() + relay["phone"]["forwarded"].asInt64()),
              static_cast<long long>(receive["packetsLost"].asInt64()), static_cast<long long>(receive["nackCount"].asInt64()),
              static_cast<long long>(shown.longestGap.count()), shown.freezes,
              static_cast<long long>(StampedPictureSink::kFreeze.count()),
              static_cast<long long>(shown.freezeTime.count()), counted->count, counted->seconds,
              joined(roundTrips).c_str());

  EXPECT_GT(relay["client"]["dropped"].asInt64(), 0) << "the relay lost nothing towards the leg";
  EXPECT_GT(relay["client"]["retransmissions"].asInt64(), 0)
      << "the phone sent no retransmission towards the leg through the relay";
  EXPECT_EQ(shown.badStamps, 0) << shown.badStamps << " of " << shown.pictures << " pictures shown had a broken stamp";
  EXPECT_EQ(shown.badReferences, 0) << shown.badReferences << " of " << shown.pictures
                                    << " pictures shown were not whole";
  EXPECT_EQ(shown.otherPhones, 0) << shown.otherPhones << " pictures shown were another phone's";
  EXPECT_LE(shown.longestGap.count(), 2000) << "the picture stood still for " << shown.longestGap.count() << " ms";
  EXPECT_EQ(shown.width * shown.height, 720 * 1280) << "the leg showed " << shown.width << "x" << shown.height;
  EXPECT_GE(counted->count, shown.freezes)
      << "the leg showed " << shown.freezes << " freezes, its statistics count " << counted->count;
  EXPECT_GE(counted->seconds * 1000 + 100, static_cast<double>(shown.freezeTime.count()))
      << "the leg stood still " << shown.freezeTime.count() << " ms in freezes, its statistics hold "
      << counted->seconds << " s";
  ASSERT_FALSE(roundTrips.empty()) << "no network-quality event carried a round trip";
  EXPECT_NEAR(median(roundTrips), kAddedRoundTripMs, 10)
      << "the round trips shown were " << joined(roundTrips) << " ms for " << kAddedRoundTripMs << " ms added";
}

}  // namespace
}  // namespace corvane::test
