/*
 * Checks how a registry spreads pods and room keys over video engines. Pods hash to a start engine
 * in a pool of 20 and walk on from there when it is full. Room keys fill engines of ten places,
 * and a new engine is made when none has a place left. In both tables an id keeps its engine until
 * it is removed.
 */
#include "bytertc/VideoEngineManager.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "LogRing.h"

using namespace corvane;
using bytertc_test::LogRing;

namespace {

struct HashCase {
  const char* podId;
  uint64_t hash;
  uint64_t start;
};

// With 20 engines the last two digits of the hash decide: 59 % 20 = 19 for "abc" and 61 % 20 = 1
// for the empty id.
TEST(VideoEngineManager, PodHashAndStartEngine) {
  const HashCase cases[] = {{"abc", 6851979267275221259ULL, 19}, {"", 2166136261ULL, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.podId);
    EXPECT_EQ(VideoEngineManager::podHash(c.podId), c.hash);
    EXPECT_EQ(VideoEngineManager::podHash(c.podId) % 20, c.start);
  }
}

TEST(VideoEngineManager, APodStaysOnItsEngineAndIsFoundAgain) {
  LogRing log;
  VideoEngineManager registry;
  auto first = registry.getPublicEngine("app", "abc");  // no init: the pool is made here
  ASSERT_TRUE(first);
  EXPECT_EQ(first->index(), 19);
  EXPECT_EQ(registry.getPublicEngine("app", "abc"), first);
  // Logged by the second call; the hash line checked below also appears just once, so a known pod
  // is not placed again.
  EXPECT_EQ(log.containing("already assigned").size(), 1u);
  EXPECT_TRUE(first->isExist("abc"));
  EXPECT_EQ(registry.getPublicEngineIfExists("", "abc"), first);
  EXPECT_FALSE(registry.getPublicEngineIfExists("", "never"));
  registry.removePublicEngine("abc");
  registry.removePublicEngine("never");
  EXPECT_FALSE(registry.getPublicEngineIfExists("", "abc"));
  EXPECT_TRUE(first->isEmpty());
  EXPECT_EQ(log.containing("hashValue 6851979267275221259 engineCount 20 startIndex 19").size(), 1u);
  registry.destoryRtcEngineAll();  // a registry of a test ends its framework engines
}

TEST(VideoEngineManager, TwentyEnginesOfFiveHundredThenRefused) {
  LogRing log;
  VideoEngineManager registry;
  registry.initRtcEngine("app");
  std::vector<int> perEngine(20, 0);
  // 10000 pods are exactly 20 * 500, so every engine must end full however the hashes fall,
  // provided a full engine passes its pod on.
  for (int i = 0; i < 10000; ++i) {
    auto engine = registry.getPublicEngine("app", "pod-" + std::to_string(i));
    ASSERT_TRUE(engine) << i;
    ++perEngine.at(engine->index());
  }
  for (int count : perEngine) EXPECT_EQ(count, 500);
  for (int index = 0; index < 20; ++index) {
    auto engine = registry.getPublicEngineIfExists("", "pod-" + std::to_string(index));
    ASSERT_TRUE(engine);
    EXPECT_TRUE(engine->isFull());
  }
  EXPECT_FALSE(registry.getPublicEngine("app", "pod-10000"));
  EXPECT_EQ(log.containing("error getPublicEngine: all engines are full, podId: pod-10000").size(), 1u);

  // A freed place is taken by the walk: "abc" starts at 19 and wraps to 0.
  std::string freed;
  for (int i = 0; i < 10000 && freed.empty(); ++i) {
    const std::string id = "pod-" + std::to_string(i);
    // Any pod on engine 0 will do: removing it leaves the only free place there, so "abc" must go
    // from 19 to (19 + 1) % 20 = 0.
    if (registry.getPublicEngineIfExists("", id)->index() == 0) freed = id;
  }
  registry.removePublicEngine(freed);
  auto abc = registry.getPublicEngine("app", "abc");
  ASSERT_TRUE(abc);
  EXPECT_EQ(abc->index(), 0);
  registry.destoryRtcEngineAll();  // a registry of a test ends its framework engines
}

TEST(VideoEngineManager, RoomEnginesGrowOneAtATime) {
  VideoEngineManager registry;
  registry.initRtcEngine("app");
  std::vector<int> perEngine(5, 0);
  for (int i = 0; i < 40; ++i) {
    auto engine = registry.getRtcEngine("app", "key-" + std::to_string(i));
    ASSERT_TRUE(engine);
    ASSERT_LT(engine->index(), 4);
    ++perEngine[engine->index()];
  }
  // Keys 0 to 39 fill engines 0 to 3, ten each, and key-40 opens engine 4. Asking for it again
  // uses no further place, so keys 41 to 49 still fit beside it.
  auto fortyFirst = registry.getRtcEngine("app", "key-40");
  ASSERT_TRUE(fortyFirst);
  EXPECT_EQ(fortyFirst->index(), 4);
  EXPECT_EQ(registry.getRtcEngine("app", "key-40"), fortyFirst);
  for (int i = 41; i < 50; ++i) EXPECT_EQ(registry.getRtcEngine("app", "key-" + std::to_string(i)), fortyFirst);
  auto third = registry.getRtcEngine("app", "key-3");
  registry.removeRtcEngine("key-3");
  registry.removeRtcEngine("never");
  EXPECT_EQ(registry.getRtcEngine("app", "key-50"), third);  // the freed place before a new engine
  EXPECT_EQ(registry.getRtcEngine("app", "key-51")->index(), 5);
  registry.destoryRtcEngineAll();  // a registry of a test ends its framework engines
}

TEST(VideoEngineManager, DestroyAllKeepsEnginesWithoutFrameworkEngines) {
  VideoEngineManager registry;
  registry.initRtcEngine("app");
  auto room = registry.getRtcEngine("app", "key");
  auto pod = registry.getPublicEngine("app", "abc");
  EXPECT_TRUE(room->hasFrameworkEngine());
  EXPECT_TRUE(pod->hasFrameworkEngine());
  registry.destoryRtcEngineAll();
  EXPECT_FALSE(room->hasFrameworkEngine());
  EXPECT_FALSE(pod->hasFrameworkEngine());
  // The assignments outlive the framework engines. room and pod keep the objects alive, so an
  // equal pointer can't be a new object at an old address.
  EXPECT_EQ(registry.getRtcEngine("app", "key"), room);
  EXPECT_EQ(registry.getPublicEngine("app", "abc"), pod);
}

}  // namespace
