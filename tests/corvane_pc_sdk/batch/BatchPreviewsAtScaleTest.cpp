// A full grid page of previews on one route against the emulator: every tile
// gets pictures, keeps getting them, and only of its own phone (the identity
// the emulator stamps into each phone's pictures).
#include "VelkAccessInfo.h"
#include "batch/velk/VelkPoolRoute.h"
#include "batch/vorn/BatchControlSessionVornImpl.h"
#include "core/engine/ConfigUtil.h"
#include "support/Emulator.h"
#include "support/PreviewConfig.h"
#include "support/RecordingBatchObserver.h"
#include "support/StampedTileSink.h"
#include "velk_bridge/VelksdkManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace corvane {
namespace {

constexpr int kPreviews = 48;

// The stream type selects the branch in the test: 3 runs the Velk pool and the other value the
// Vorn session. The name becomes the test's suffix.
struct Route {
  const char* name;
  int streamType;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages. Without
// it the parameter would appear as raw bytes.
void PrintTo(const Route& route, std::ostream* out) { *out << route.name; }

// The condition is evaluated before the clock is read, so it runs at least once, then about every
// 50 ms. It may have side effects: everyTileHas below attaches sinks again from inside it. The
// steady clock keeps the limit independent of wall-clock changes.
bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class BatchPreviewsAtScale : public ::testing::TestWithParam<Route> {};

TEST_P(BatchPreviewsAtScale, EveryTileShowsItsOwnPhoneAndKeepsShowingIt) {
  setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
  setenv("VELK_REPORT_OFFLINE", "1", 1);
  const Route route = GetParam();
  std::vector<std::string> pads;
  for (int i = 0; i < kPreviews; ++i) {
    char code[16];
    // The codes run from SC0001 to SC0048. Each takes six characters and a terminator, well within
    // the buffer.
    std::snprintf(code, sizeof code, "SC%04d", i + 1);
    pads.push_back(code);
  }
  // The Vorn edge's small tier is half the picture: 288x512.
  Json::Value fields(Json::objectValue);
  fields["vornEdge"]["width"] = 576;
  fields["vornEdge"]["height"] = 1024;
  fields["vornEdge"]["fps"] = 5;
  test::Emulator emulator(pads, Json::Value(), route.streamType, fields);
  ASSERT_TRUE(emulator.ok());
  ConfigUtil::instance()->setSdkHost(emulator.addresses()["sdkHttp"].asString());
  ConfigUtil::instance()->setCaFile(emulator.addresses()["caFile"].asString());

  std::vector<std::unique_ptr<test::StampedTileSink>> tiles;
  // Each sink is allocated on its own, so its address holds while the vector grows. It is given
  // its pad's code, against which pictures are counted as its own or another phone's.
  for (const auto& pad : pads) tiles.push_back(std::make_unique<test::StampedTileSink>(pad));
  test::RecordingBatchObserver observer;
  const BatchPhoneConfig config = test::previewConfig(pads, test::Emulator::kAccountToken);
  // Declared after the emulator, the sinks and the observer, so that a failed assertion that
  // returns early destroys the batch before the objects it points to.
  std::unique_ptr<BatchControlVideo> batch;
  if (route.streamType == 3) {
    Json::Value answerer(Json::objectValue);
    // The same size and rate as the Vorn edge's small tier, so the time limits below fit both
    // routes.
    answerer["videoSize"] = "288x512";
    answerer["fps"] = 5;
    emulator.control("PUT", "/velk/answerer", answerer);
    BatchRtcTokenGroup group;
    group.streamType = 3;
    group.padCodes = pads;
    group.roomToken = "1300000001_scale-batch";
    group.accessInfo = fakes::velkAccessInfo(emulator.addresses()["velkHttp"].asString(), pads);
    auto pool = std::make_unique<VelkPoolRoute>();
    pool->setBatchControlObserver(&observer);
    pool->startWithToken(config, group);
    // Sinks are attached only once the last pad of the page is known to the pool, and the
    // subscription follows them.
    ASSERT_TRUE(waitFor([&] { return pool->contains(pads.back()); }, std::chrono::seconds(30)));
    for (int i = 0; i < kPreviews; ++i) pool->setVideoSink(pads[i], tiles[i].get());
    pool->subscribe(pads);  // the router hands the visible list over at once
    batch = std::move(pool);
  } else {
    auto vorn = std::make_unique<BatchControlSessionVornImpl>(true);
    vorn->setBatchControlObserver(&observer);
    vorn->start(config);
    // Only this route waits for a start result. The pool above was handed its token group
    // directly.
    ASSERT_TRUE(observer.waitResults(1));
    ASSERT_EQ(observer.results().front().code, 0) << observer.results().front().message;
    ASSERT_TRUE(waitFor([&] { return vorn->contains(pads.back()); }, std::chrono::seconds(30)));
    for (int i = 0; i < kPreviews; ++i) vorn->setVideoSink(pads[i], tiles[i].get());
    vorn->subscribe(pads);
    batch = std::move(vorn);
  }

  // A rebuilt leg starts without a sink and without video: it is attached and subscribed again,
  // as the grid does.
  auto everyTileHas = [&](const std::vector<int>& base, int more) {
    bool all = true;
    for (int i = 0; i < kPreviews; ++i) {
      // Only the tile's own pictures count towards progress: with a base of 7 and 10 more it needs
      // 17, however many others arrived.
      if (tiles[i]->counts().own >= base[i] + more) continue;
      // The loop goes on after a lagging tile, because each one that lags has to be attached again
      // in the same pass.
      all = false;
      if (route.streamType != 4) continue;
      // This repeats on each poll while the tile lags, so both calls must bear being made many
      // times for the same pad.
      batch->setVideoSink(pads[i], tiles[i].get());
      batch->subscribe(pads[i]);
    }
    return all;
  };
  auto describe = [&] {
    std::ostringstream text;
    int quiet = 0;
    for (int i = 0; i < kPreviews; ++i) {
      const auto c = tiles[i]->counts();
      // A tile with one or two pictures of its own is listed here but not counted as quiet below,
      // which takes only those with none. The text is built only when an assertion fails.
      if (c.own < 3 || c.otherPhone > 0)
        text << "\n  " << pads[i] << ": " << c.pictures << " pictures, " << c.own << " its own, " << c.otherPhone
             << " another phone's, " << c.unreadable << " unreadable";
      quiet += c.own == 0 ? 1 : 0;
    }
    return std::to_string(quiet) + " of " + std::to_string(kPreviews) + " tiles showed none of their own" +
           text.str();
  };
  const std::vector<int> none(kPreviews, 0);
  ASSERT_TRUE(waitFor([&] { return everyTileHas(none, 3); }, std::chrono::seconds(40)))
      << "every tile should show its phone within 40 s: " << describe();
  // Each tile gets its own starting point, since some are well past three pictures by now. A tile
  // that froze after a quick start would otherwise pass.
  std::vector<int> first;
  for (const auto& tile : tiles) first.push_back(tile->counts().own);
  // At 5 fps ten more pictures are 2 s: all tiles stay live together.
  EXPECT_TRUE(waitFor([&] { return everyTileHas(first, 10); }, std::chrono::seconds(15)))
      << "every tile should keep showing its phone: " << describe();
  for (int i = 0; i < kPreviews; ++i)
    EXPECT_EQ(tiles[i]->counts().otherPhone, 0) << pads[i] << "'s tile showed another phone: " << describe();

  // The batch stops before its sinks and observer are detached, and it is destroyed before the
  // library is shut down below.
  batch->stopAll();
  for (int i = 0; i < kPreviews; ++i) batch->setVideoSink(pads[i], nullptr);
  batch->setBatchControlObserver(nullptr);
  batch.reset();
  if (route.streamType == 3) VelksdkManager::getInstance().uninitialize();
  // ConfigUtil is a singleton and would otherwise carry this emulator's file path into later
  // tests.
  ConfigUtil::instance()->setCaFile("");
}

// GoogleTest accepts only letters, digits and underscores in these suffixes and requires them to
// be unique, which a new route's name must respect.
INSTANTIATE_TEST_SUITE_P(Routes, BatchPreviewsAtScale,
                         ::testing::Values(Route{"Vorn", 4}, Route{"CloudRendering", 3}),
                         [](const ::testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
