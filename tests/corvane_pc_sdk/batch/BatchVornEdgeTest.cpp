// The Vorn batch end to end: real preview legs against the emulator's SDK
// host, Vorn service and media edge.
#include "batch/vorn/BatchControlSessionVornImpl.h"
#include "core/engine/ConfigUtil.h"
#include "support/CountingSink.h"
#include "support/Emulator.h"
#include "support/PreviewConfig.h"
#include "support/RecordingBatchObserver.h"
#include "support/TestRoomServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>

namespace corvane {
namespace {

using test::TestRoomServer;

TEST(BatchVornEdgeTest, OnlyTheSubscribedPadsSinkCountsFramesAndStopEndsThem) {
  setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
  test::Emulator emulator({"W1", "W2", "W3"}, Json::Value(), 4);
  ASSERT_TRUE(emulator.ok());
  ConfigUtil::instance()->setSdkHost(emulator.addresses()["sdkHttp"].asString());
  ConfigUtil::instance()->setCaFile(emulator.addresses()["caFile"].asString());
  test::RecordingBatchObserver observer;
  std::map<std::string, test::CountingSink> sinks;
  {
    BatchControlSessionVornImpl batch(true);
    batch.setBatchControlObserver(&observer);
    BatchPhoneConfig config = test::previewConfig({"W1", "W2", "W3"}, test::Emulator::kAccountToken);
    batch.start(config);
    ASSERT_TRUE(observer.waitResults(1));
    EXPECT_EQ(observer.results().front().code, 0) << observer.results().front().message;
    for (const char* pad : {"W1", "W2", "W3"}) {
      ASSERT_TRUE(batch.contains(pad)) << pad;
      batch.setVideoSink(pad, &sinks[pad]);
    }
    ASSERT_TRUE(TestRoomServer::waitFor([&] { return batch.buildingLegs() == 0; }, std::chrono::seconds(60)))
        << "every leg connects";
    batch.subscribe("W2");
    ASSERT_TRUE(sinks["W2"].waitFrames(10, std::chrono::seconds(60)));
    EXPECT_GT(batch.decodedFrameCount("W2"), 0u);
    EXPECT_GT(batch.lastFrameMs("W2"), 0);
    EXPECT_EQ(sinks["W1"].frames, 0) << "a pad nobody subscribed shows nothing";
    EXPECT_EQ(sinks["W3"].frames, 0);

    batch.stop("W2");
    EXPECT_FALSE(batch.contains("W2"));
    const int atStop = sinks["W2"].frames;
    batch.subscribe("W1");
    ASSERT_TRUE(sinks["W1"].waitFrames(5, std::chrono::seconds(60)));
    EXPECT_EQ(sinks["W2"].frames, atStop) << "no frame after stop returns";
    batch.stopAll();
    batch.setBatchControlObserver(nullptr);
  }
  ConfigUtil::instance()->setCaFile("");
}

}  // namespace
}  // namespace corvane
