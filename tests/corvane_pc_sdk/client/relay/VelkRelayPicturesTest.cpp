// A minute of the cloud-rendering answerer's 720p30 H.264 picture through a
// relay that loses 5 % of the datagrams and delays each by 50 ms each way,
// received by the real library: NACKs answered, no damaged picture shown, no
// long freeze, every freeze in the library's statistics, and the round trip
// it reports the relay's added one.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "EmulatorRun.h"
#include "MarkedLogLines.h"
#include "RecordingObserver.h"
#include "RelayFigures.h"
#include "StampedPictureSink.h"
#include "VelkAccessInfo.h"
#include "client/velk/VelksdkClient.h"

namespace corvane::test {
namespace {

// The statistics the library handed its client (its "NotifyPerfStats" lines), in order.
std::vector<Json::Value> allPerfStats(const MarkedLogLines& log) {
  const std::string marker = "NotifyPerfStats: ";
  Json::CharReaderBuilder builder;
  builder["allowSpecialFloats"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::vector<Json::Value> all;
  for (const auto& line : log.lines()) {
    const size_t at = line.find(marker);
    if (at == std::string::npos) continue;
    const std::string text = line.substr(at + marker.size());
    Json::Value stats;
    if (reader->parse(text.data(), text.data() + text.size(), &stats, nullptr)) all.push_back(stats);
    else std::printf("unparsed statistics: %s\n", text.c_str());
  }
  return all;
}

Json::Value lastPerfStats(const MarkedLogLines& log) {
  const auto all = allPerfStats(log);
  return all.empty() ? Json::Value() : all.back();
}

// The round trips the snapshots gave, a reading repeated by the next snapshot once.
std::vector<int64_t> measuredRoundTrips(const MarkedLogLines& log) {
  std::vector<int64_t> out;
  for (const Json::Value& stats : allPerfStats(log)) {
    const int64_t rtt = stats["raw_rtt"].asInt64();
    if (rtt > 0 && (out.empty() || out.back() != rtt)) out.push_back(rtt);
  }
  return out;
}

class VelkRelayPicturesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
    emulator_ = new fakes::EmulatorRun();
    ASSERT_TRUE(emulator_->start(CRV_EMULATOR_FIXTURE));
  }
  static void TearDownTestSuite() {
    delete emulator_;
    emulator_ = nullptr;
  }
  void TearDown() override {
    if (client_) {
      client_->setSessionObserver(nullptr);
      client_->setVideoSink(nullptr);
      client_->stop();
      client_.reset();
    }
    emulator_->control("DELETE", "/relay");
  }

  static constexpr const char* kPad = "velk-relay-1";
  static fakes::EmulatorRun* emulator_;
  // Outlives the client, which TearDown stops.
  StampedPictureSink pictures{kPad};
  fakes::RecordingObserver observer_;
  std::shared_ptr<VelksdkClient> client_;
};

fakes::EmulatorRun* VelkRelayPicturesTest::emulator_ = nullptr;

TEST_F(VelkRelayPicturesTest, AMinuteThroughALossyRelayShowsEveryPictureWhole) {
  const std::string pad = kPad;
  MarkedLogLines log("NotifyPerfStats");
  Json::Value media;
  media["videoSize"] = "720x1280";
  media["fps"] = 30;
  emulator_->control("PUT", "/velk/answerer", media);
  const Json::Value shaped = emulator_->control("PUT", "/relay", lossyShape());
  ASSERT_TRUE(shaped["ok"].asBool()) << "the emulator's relay did not start: " << shaped.toStyledString();

  PhoneConfig config;
  config.padCode = pad;
  config.eventUid = "attempt-" + pad;
  // 720 wide: the phone sends the size the client asks, and this minute is for its whole 720x1280.
  config.resolution = 15;
  config.frameRate = 3;
  config.bitrate = 3;
  client_ = std::make_shared<VelksdkClient>(config);
  client_->initCallbackContext();
  client_->setSessionObserver(&observer_);
  client_->setVideoSink(&pictures);
  client_->start("1300000001_token-" + pad, fakes::velkAccessInfo(*emulator_, {pad}), "", pad, "", "", "");
  ASSERT_TRUE(pictures.waitPictures(1, std::chrono::seconds(30))) << "no picture came through the relay";
  const auto span = streamSeconds();
  ASSERT_TRUE(pictures.waitCapturedSpan(span, span * 3))
      << "the pictures shown spanned only " << pictures.counts().capturedSpan.count() / 1000 << " ms of capture";
  const auto shown = pictures.counts();
  // Statistics taken after the minute's last freeze ended.
  const auto statsAfter = [&] { return lastPerfStats(log)["frame_decode"].asInt64() > shown.pictures; };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!statsAfter() && std::chrono::steady_clock::now() < deadline)
    pictures.waitPictures(pictures.counts().pictures + 30, std::chrono::seconds(5));
  const Json::Value stats = lastPerfStats(log);
  const Json::Value relay = emulator_->control("GET", "/relay");
  const auto roundTrips = reportedRoundTrips(observer_.events());
  std::printf("velk: %d pictures %dx%d over %lld ms of capture; relay dropped %lld of %lld towards the client "
              "(%lld retransmissions passed), %lld of %lld towards the phone; library packets lost %lld nack_count %lld freeze_count %lld "
              "(%.3f s); longest gap %lld ms, %d freezes of %lld ms or more (%lld ms); round trips %s ms\n",
              shown.pictures, shown.width, shown.height, static_cast<long long>(shown.capturedSpan.count() / 1000),
              static_cast<long long>(relay["client"]["dropped"].asInt64()),
              static_cast<long long>(relay["client"]["dropped"].asInt64() + relay["client"]["forwarded"].asInt64()),
              static_cast<long long>(relay["client"]["retransmissions"].asInt64()),
              static_cast<long long>(relay["phone"]["dropped"].asInt64()),
              static_cast<long long>(relay["phone"]["dropped"].asInt64() + relay["phone"]["forwarded"].asInt64()),
              static_cast<long long>(stats["video_packet_lost"].asInt64()),
              static_cast<long long>(stats["nack_count"].asInt64()), static_cast<long long>(stats["freeze_count"].asInt64()),
              stats["total_freezes_duration"].asDouble(), static_cast<long long>(shown.longestGap.count()),
              shown.freezes, static_cast<long long>(StampedPictureSink::kFreeze.count()),
              static_cast<long long>(shown.freezeTime.count()), joined(roundTrips).c_str());

  EXPECT_GT(relay["client"]["dropped"].asInt64(), 0) << "the relay lost nothing towards the client";
  EXPECT_GT(relay["client"]["retransmissions"].asInt64(), 0)
      << "the phone sent no retransmission towards the client through the relay";
  EXPECT_GT(stats["nack_count"].asInt64(), 0) << "the library sent no NACK: " << stats.toStyledString();
  EXPECT_EQ(shown.badStamps, 0) << shown.badStamps << " of " << shown.pictures << " pictures shown had a broken stamp";
  EXPECT_EQ(shown.badReferences, 0) << shown.badReferences << " of " << shown.pictures
                                    << " pictures shown were not whole";
  EXPECT_EQ(shown.otherPhones, 0) << shown.otherPhones << " pictures shown were another phone's";
  EXPECT_LE(shown.longestGap.count(), 2000) << "the picture stood still for " << shown.longestGap.count() << " ms";
  EXPECT_EQ(shown.width * shown.height, 720 * 1280) << "the client showed " << shown.width << "x" << shown.height;
  EXPECT_GE(stats["freeze_count"].asInt64(), shown.freezes)
      << "the client saw " << shown.freezes << " freezes, the statistics count " << stats["freeze_count"].asInt64();
  EXPECT_GE(stats["total_freezes_duration"].asDouble() * 1000 + 100, static_cast<double>(shown.freezeTime.count()))
      << "the client stood still " << shown.freezeTime.count() << " ms in freezes, the statistics hold "
      << stats["total_freezes_duration"].asDouble() << " s";
  // A busy machine (the relay, the phone) only ever adds to a round trip: the
  // shortest tells the link, the rest what the machine added.
  const auto measured = measuredRoundTrips(log);
  ASSERT_FALSE(measured.empty()) << "no snapshot had a round trip";
  const int64_t shortest = *std::min_element(measured.begin(), measured.end());
  std::printf("velk: raw_rtt least %lld, median %lld, most %lld ms over %zu readings: %s\n",
              static_cast<long long>(shortest), static_cast<long long>(median(measured)),
              static_cast<long long>(*std::max_element(measured.begin(), measured.end())), measured.size(),
              joined(measured).c_str());
  EXPECT_NEAR(shortest, kAddedRoundTripMs, 10)
      << "the library's round trips were " << joined(measured) << " ms for " << kAddedRoundTripMs << " ms added";

  // The label shows the edge's share of the round trip: the library takes
  // 150 ms off for the proxy (5 ms at the least, the smallest of its last
  // five readings), so 100 ms added shows 5 ms and 250 ms added 100 ms.
  ASSERT_FALSE(roundTrips.empty()) << "no network-quality event carried a round trip";
  EXPECT_EQ(median(roundTrips), 5) << "the round trips shown were " << joined(roundTrips) << " ms for "
                                   << kAddedRoundTripMs << " ms added";
  Json::Value longer;
  longer["to"] = "both";
  longer["loss"] = 0;
  longer["delayMs"] = 125;
  ASSERT_TRUE(emulator_->control("PUT", "/relay", longer)["ok"].asBool());
  const size_t before = roundTrips.size();
  const auto shows100 = [&] {
    const auto now = reportedRoundTrips(observer_.events());
    return now.size() > before + 1 && std::abs(now.back() - 100) <= 10;
  };
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!shows100() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(shows100()) << "with 250 ms added the round trips shown were "
                          << joined(reportedRoundTrips(observer_.events())) << " ms; the last should be 100 ms";
}

}  // namespace
}  // namespace corvane::test
