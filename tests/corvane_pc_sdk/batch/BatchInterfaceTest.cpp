// The batch preview's interface: the base behaviour, the records, the error
// relay, the stand-in of routes that are not built in, and the level tables.
#include "batch/BatchControlErrorRelay.h"
#include "batch/UnavailableBatchControlVideo.h"
#include "core/media/VideoLevelTables.h"
#include "corvane/BatchControlVideo.h"
#include "corvane/BatchRtcTokenGroup.h"
#include "support/RecordingBatchObserver.h"

#include <gtest/gtest.h>

#include <memory>

namespace corvane {
namespace {

using test::RecordingBatchObserver;

// The lists are compared as whole vectors, so order and duplicates count: asking for B, A, B must
// give B, A, B back in both the missing and the unresolved list. The checks are non-fatal, so one
// wrong list does not hide the others.
void expectOnlyUnresolved(const BatchRtcPodGroups& groups, const std::vector<std::string>& pads) {
  for (const auto* list : {&groups.bytePods, &groups.velkPods, &groups.vornPods, &groups.p2pPods,
                           &groups.ignoredPods, &groups.pendingPods})
    EXPECT_TRUE(list->empty());
  EXPECT_EQ(groups.missingPods, pads);
  EXPECT_EQ(groups.unresolvedPods, pads);
}

TEST(BatchInterface, TheBaseServesNoPadAndAnswersWithZeroes) {
  UnavailableBatchControlVideo batch(1);  // overrides only what every batch must
  expectOnlyUnresolved(batch.resolveRtcPodGroups({}), {});
  // The repeated, unsorted input would expose a base that sorts its answer or drops duplicates.
  expectOnlyUnresolved(batch.resolveRtcPodGroups({"B", "A", "B"}), {"B", "A", "B"});
  EXPECT_EQ(batch.lastFrameMs("A"), 0);
  EXPECT_FALSE(batch.refresh({"A"}));
  EXPECT_EQ(batch.buildingLegs(), 0);
  EXPECT_EQ(batch.decodedFrameCount("A"), 0u);
  // These four calls return nothing to check. They pass by coming back normally for a pad that was
  // never started, a null sink included.
  batch.dumpLegStats("A");
  batch.subscribe(std::vector<std::string>{"A"});
  batch.setOverlaySink("A", nullptr);
  batch.setRetainPreviewFrames(true);

  // The record is first default-constructed and then assigned from a temporary, which exercises
  // assignment rather than construction.
  BatchRtcPodGroups moved;
  moved = batch.resolveRtcPodGroups({"C"});
  EXPECT_EQ(moved.unresolvedPods, std::vector<std::string>{"C"});
}

TEST(BatchInterface, RecordsCopyWholeAndSurviveSelfAssignment) {
  BatchPhoneConfig config;
  EXPECT_EQ(config.requestId, 0u);
  EXPECT_TRUE(config.podIdList.empty() && config.token.empty() && !config.prefetch && config.streamType == 0);
  config.requestId = 7;
  config.token = "secret";
  config.userId = "u";
  config.uuid = "m";
  config.pushPublicStream = true;
  config.expireTime = 86400;
  // The list is deliberately out of order: vector equality is sensitive to order, so a copy that
  // sorted the pads would fail.
  config.podIdList = {"P3", "P1", "P2"};
  config.resolution = 9;
  config.fps = 6;
  config.bitrate = 13;
  config.visibleBackfill = true;
  config.prefetch = true;
  config.streamType = 2;
  config.viewportPreview = true;
  config.initialVisiblePods = {"P1"};
  config.singlePreviewReissuePad = "P1";
  const BatchPhoneConfig copy(config);
  // The fields are compared by hand. A field added to BatchPhoneConfig needs a line here and a
  // non-default value above, or a copy that loses it still passes.
  auto same = [](const BatchPhoneConfig& a, const BatchPhoneConfig& b) {
    return a.requestId == b.requestId && a.token == b.token && a.userId == b.userId && a.uuid == b.uuid &&
           a.pushPublicStream == b.pushPublicStream && a.expireTime == b.expireTime && a.podIdList == b.podIdList &&
           a.resolution == b.resolution && a.fps == b.fps && a.bitrate == b.bitrate &&
           a.visibleBackfill == b.visibleBackfill && a.prefetch == b.prefetch && a.streamType == b.streamType &&
           a.viewportPreview == b.viewportPreview && a.initialVisiblePods == b.initialVisiblePods &&
           a.singlePreviewReissuePad == b.singlePreviewReissuePad;
  };
  EXPECT_TRUE(same(copy, config));
  // Going through a reference makes this a real self-assignment without the warning some compilers
  // give for config = config. The copy was taken beforehand, so it still holds the expected
  // values.
  BatchPhoneConfig& alias = config;
  config = alias;
  EXPECT_TRUE(same(copy, config));

  BatchRtcTokenGroup group;
  group.streamType = 1;
  group.padCodes = {"B", "A"};
  group.roomToken = "t";
  group.requestId = "r";
  BatchRtcTokenGroup other;
  other = group;
  EXPECT_EQ(other.padCodes, group.padCodes);
  EXPECT_EQ(other.requestId, "r");
}

TEST(BatchInterface, TheErrorRelayReachesTheCurrentObserverOnlyWhileItsOwnerLives) {
  RecordingBatchObserver observer;
  auto relay = std::make_shared<BatchControlErrorRelay>();
  // The relay function takes the weak pointer, so a caller holding it does not keep the relay
  // alive. The one shared pointer above decides its lifetime.
  std::weak_ptr<BatchControlErrorRelay> weak = relay;
  BatchControlErrorRelay::relay(weak, -1, "before any observer");
  relay->setObserver(&observer);
  BatchControlErrorRelay::relay(weak, -1, "ByteRTC group-control room identity changed");
  relay->setObserver(nullptr);
  BatchControlErrorRelay::relay(weak, -2, "after the observer was cleared");
  // The observer is set again before the owner goes, so the last error can only be dropped because
  // the relay is gone, not because no observer was set.
  relay->setObserver(&observer);
  relay.reset();
  BatchControlErrorRelay::relay(weak, -3, "after the owner went");
  // Comparing the whole list also proves that the other three of the four relayed errors were
  // dropped. An entry is the code, a space and the message.
  EXPECT_EQ(observer.errors(), std::vector<std::string>{"-1 ByteRTC group-control room identity changed"});
}

TEST(BatchInterface, ARouteWithoutBackEndRefusesEveryStartByName) {
  RecordingBatchObserver observer;
  UnavailableBatchControlVideo batch(4);
  BatchPhoneConfig config;
  config.requestId = 11;
  config.podIdList = {"V1", "V2"};
  batch.start(config);  // no observer yet: dropped
  batch.setBatchControlObserver(&observer);
  // A new id tells the two starts apart: one result carrying 12 shows that request 11 was not kept
  // and delivered once the observer arrived.
  config.requestId = 12;
  batch.start(config);
  ASSERT_TRUE(observer.waitResults(1));
  batch.setBatchControlObserver(nullptr);
  const auto results = observer.results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].requestId, 12u);
  EXPECT_EQ(results[0].code, -1);
  EXPECT_EQ(results[0].message, "No batch preview back-end for stream type 4");
  // The refusal names the requested pads in their order, although the route takes none of them on,
  // as the contains check shows.
  EXPECT_EQ(results[0].pads, config.podIdList);
  EXPECT_FALSE(batch.contains("V1"));
  expectOnlyUnresolved(batch.resolveRtcPodGroups({"V1"}), {"V1"});
}

TEST(VideoLevelTables, CodesGiveTheirValuesAndOthersHaveNoEntry) {
  struct Resolution {
    int code, width, height;
  };
  // Each row is code, width, height. Code 20 is the one row whose width is larger than its height.
  const Resolution resolutions[] = {{7, 144, 256},   {8, 216, 384},   {9, 288, 512},    {10, 360, 640},
                                    {11, 480, 848},  {12, 540, 960},  {13, 600, 1024},  {14, 480, 1280},
                                    {15, 720, 1280}, {16, 720, 1920}, {17, 1080, 1920}, {18, 1440, 1920},
                                    {19, 1600, 2560}, {20, 2880, 1080}};
  // The size check closes the table: 14 distinct codes are looked up below, so a map of 14 entries
  // has no room for an unlisted one. The other two tables are checked the same way.
  EXPECT_EQ(g_resolutionMap.size(), 14u);
  for (const auto& r : resolutions) EXPECT_EQ(g_resolutionMap.at(r.code), std::make_pair(r.width, r.height)) << r.code;
  // Codes do not rise with their values: code 4 is 60 frames a second and code 5 is 1, so a code
  // can't be compared as if it were a rate.
  const std::pair<int, int> fps[] = {{1, 20}, {2, 25}, {3, 30}, {4, 60}, {5, 1}, {6, 5}, {7, 10}, {8, 15}, {9, 2}};
  EXPECT_EQ(g_fpsMap.size(), 9u);
  for (const auto& [code, value] : fps) EXPECT_EQ(g_fpsMap.at(code), value) << code;
  const std::pair<int, int> kbps[] = {{1, 1000}, {2, 1500},   {3, 2000},   {4, 2500},   {5, 3000}, {6, 3500},
                                      {7, 4000}, {8, 5000},   {9, 6000},   {10, 8000},  {11, 10000},
                                      {12, 12000}, {13, 200}, {14, 400},   {15, 600},   {16, 100}, {17, 60}};
  EXPECT_EQ(g_bitrateMap.size(), 17u);
  for (const auto& [code, value] : kbps) EXPECT_EQ(g_bitrateMap.at(code), value) << code;
  // Codes 1 and 6 are valid in the frame rate and bitrate tables but not here, where the first
  // code is 7 and the last is 20.
  for (int code : {-1, 0, 1, 6, 21})
    EXPECT_EQ(g_resolutionMap.count(code), 0u) << code;
  for (int code : {-1, 0, 10}) {
    EXPECT_EQ(g_fpsMap.count(code), 0u) << code;
    // Code 10 lies just past the frame rates but is a valid bitrate, so 18, the first code past
    // that table, is tried in its place.
    EXPECT_EQ(g_bitrateMap.count(code == 10 ? 18 : code), 0u) << code;
  }
}

}  // namespace
}  // namespace corvane
