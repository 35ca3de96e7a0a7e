/*
 * Checks the video engine wrapper by itself: its table of ids with limited places, the routing of
 * decoded-frame events to the observer set for a user or stream id, and the end of its framework
 * engine. Events are posted, so a test calls isEmpty(), which blocks until earlier work has run,
 * before it looks at an observer. The crop calculation is tested as a plain function.
 */
#include "bytertc/BytertcVideoEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/Diagnostics.h"

using namespace corvane;

namespace {

struct CropCase {
  int width, height, cropWidth, cropHeight;
};

// Expects the largest 3:4 area that fits, with both sides rounded down to even. For 1920x1080 the
// height limits: 1080 * 3 / 4 = 810. For 601x801 it is 801 * 3 / 4 = 600.75, so 600, and 801
// becomes 800.
TEST(GetMaxCropRect, PortraitThreeByFourWithEvenSides) {
  const CropCase cases[] = {{1080, 1920, 1080, 1440}, {1920, 1080, 810, 1080}, {600, 800, 600, 800},
                            {601, 801, 600, 800},     {0, 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // Starting at -1 shows that both results are written even for 0x0.
    int w = -1, h = -1;
    GetMaxCropRect(c.width, c.height, w, h);
    EXPECT_EQ(w, c.cropWidth);
    EXPECT_EQ(h, c.cropHeight);
  }
}

// Of the three places, "a" twice and "b" take two, "c" fills the last, and removing "a" frees one.
TEST(BytertcVideoEngine, CapacityCountsDistinctIds) {
  // Posted operations hold the engine weakly: it lives in a shared pointer.
  auto engine = std::make_shared<BytertcVideoEngine>("app", 0, 3);
  EXPECT_TRUE(engine->isEmpty());
  engine->add("a");
  engine->add("a");
  engine->add("b");
  EXPECT_FALSE(engine->isFull());
  EXPECT_TRUE(engine->isExist("a"));
  engine->add("c");
  EXPECT_TRUE(engine->isFull());
  engine->remove("a");
  EXPECT_FALSE(engine->isFull());
  EXPECT_FALSE(engine->isExist("a"));
}

TEST(BytertcVideoEngine, WithoutFrameworkEngineTablesStillWork) {
  // An empty application id makes the framework refuse the engine.
  auto engine = std::make_shared<BytertcVideoEngine>("", 7, 2);
  EXPECT_FALSE(engine->hasFrameworkEngine());
  engine->add("x");
  EXPECT_TRUE(engine->isExist("x"));
  engine->subscribePublic("x");
  engine->setRuntimeParameters("{}");
  BytertcVideoEngine::destroy(engine);
  EXPECT_TRUE(engine->isExist("x"));
}

// The lists have no lock; a test reads them after isEmpty() has waited for the posted events.
class RecordingObserver : public VideoEngineObserver {
 public:
  void onFirstRemoteVideoFrameDecoded(bytertc::RemoteStreamKey key, const bytertc::VideoFrameInfo& info) override {
    remote.push_back(std::string(key.room_id) + "/" + key.user_id + " " + std::to_string(info.width));
  }
  void onFirstPublicStreamVideoFrameDecoded(std::string streamId, int width, int height) override {
    decoded.push_back(streamId + " " + std::to_string(width) + "x" + std::to_string(height));
  }
  void onFirstPublicStreamFrameReceived(std::string streamId) override { received.push_back(streamId); }
  std::vector<std::string> remote, decoded, received;
};

TEST(BytertcVideoEngine, EventsReachTheObserverOfTheirKeyOnly) {
  auto engine = std::make_shared<BytertcVideoEngine>("app", 1);
  // The engine gets plain pointers to these locals, which end before it does, so both are unset
  // further down.
  RecordingObserver phone, stream;
  engine->setVideoEngineObserver("pad-1", &phone);
  engine->setVideoEngineObserver("stream-1", &stream);
  engine->setVideoEngineObserver("nobody", nullptr);

  bytertc::RemoteStreamKey key;
  key.room_id = "room";
  key.user_id = "pad-1";
  engine->onFirstRemoteVideoFrameDecoded(key, {720, 1280, bytertc::VideoRotation::k0});
  key.user_id = nullptr;  // no user: ignored
  engine->onFirstRemoteVideoFrameDecoded(key, {1, 1, bytertc::VideoRotation::k0});
  engine->onFirstPublicStreamVideoFrameDecoded("stream-1", {320, 240, bytertc::VideoRotation::k0});
  engine->onFirstPublicStreamVideoFrameDecoded("stream-2", {320, 240, bytertc::VideoRotation::k0});
  engine->isEmpty();  // waits for the posted events

  EXPECT_EQ(phone.remote, std::vector<std::string>{"room/pad-1 720"});
  EXPECT_EQ(stream.decoded, std::vector<std::string>{"stream-1 320x240"});
  EXPECT_TRUE(phone.decoded.empty());

  engine->setVideoEngineObserver("pad-1", nullptr);
  // Puts the user back, so that the event is dropped for the missing observer and not for the null
  // user.
  key.user_id = "pad-1";
  engine->onFirstRemoteVideoFrameDecoded(key, {720, 1280, bytertc::VideoRotation::k0});
  engine->isEmpty();
  EXPECT_EQ(phone.remote.size(), 1u);
  engine->setVideoEngineObserver("stream-1", nullptr);
}

TEST(BytertcVideoEngine, DestroyTwiceEndsTheFrameworkEngineOnce) {
  // Taken before the engine is made and compared as a difference, since other tests in the process
  // may move the counters as well.
  const auto before = diagnostics::resourceCounters(diagnostics::RtcResource::ByteEngine);
  auto engine = std::make_shared<BytertcVideoEngine>("app", 2);
  ASSERT_TRUE(engine->hasFrameworkEngine());
  BytertcVideoEngine::destroy(engine);
  BytertcVideoEngine::destroy(engine);
  BytertcVideoEngine::destroy(nullptr);
  const auto after = diagnostics::resourceCounters(diagnostics::RtcResource::ByteEngine);
  EXPECT_EQ(after.created - before.created, 1u);
  EXPECT_EQ(after.released - before.released, 1u);
  EXPECT_FALSE(engine->hasFrameworkEngine());
}

}  // namespace
