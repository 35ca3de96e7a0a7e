#include "corvane/CorvaneEngine.h"

#include <bytertc/LogConfig.h>
#include <gtest/gtest.h>

#include <memory>

#include "client/PhoneClientImpl.h"
#include "core/engine/ConfigUtil.h"
#include "core/engine/PendingBatchControlVideo.h"
#include "core/engine/Timer.h"

using namespace corvane;

namespace {

TEST(CorvaneEngineSettings, SettersReachTheConfiguration) {
  CorvaneEngine* engine = CorvaneEngine::instance();
  ConfigUtil* config = ConfigUtil::instance();
  const std::string host = config->getSdkHost();
  engine->setSdkHost("https://127.0.0.1:9");
  engine->setVornClientChannel("orvocloud");
  engine->setTrafficEventReportMeta("2.3.4", 234);
  engine->setPublicStreamReportEnabled(true);
  EXPECT_EQ(config->getSdkHost(), "https://127.0.0.1:9");
  EXPECT_EQ(config->vornClientChannel(), "orvocloud");
  EXPECT_EQ(config->get_version_name(), "2.3.4");
  EXPECT_EQ(config->get_version_code(), 234);
  EXPECT_TRUE(config->is_public_stream_report_enabled());
  engine->setSdkHost(host);
  engine->setPublicStreamReportEnabled(false);
}

TEST(CorvaneEngineSettings, BatchVideoByStreamType) {
  struct Case {
    int streamType;
    const char* kind;
    int storedType;
  };
  const Case cases[] = {{4, "vorn", 4}, {3, "mixed", 3}, {1, "mixed", 1},
                        {0, "webrtc", 0}, {2, "webrtc", 2}, {5, "webrtc", 5}, {-1, "webrtc", -1}};
  CorvaneEngine* engine = CorvaneEngine::instance();
  for (const Case& c : cases) {
    std::unique_ptr<BatchControlVideo> batch(engine->createBatchControlVideo(c.streamType));
    auto* pending = dynamic_cast<PendingBatchControlVideo*>(batch.get());
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending->kind, c.kind) << c.streamType;
    EXPECT_EQ(pending->streamType, c.storedType) << c.streamType;
  }
  std::unique_ptr<BatchControlVideo> all(engine->createBatchControlVideo());
  EXPECT_EQ(dynamic_cast<PendingBatchControlVideo*>(all.get())->kind, "mixed");
  EXPECT_EQ(dynamic_cast<PendingBatchControlVideo*>(all.get())->streamType, 0);
  std::unique_ptr<PhoneClient> client(engine->createPhoneClient());
  EXPECT_NE(dynamic_cast<PhoneClientImpl*>(client.get()), nullptr) << "the real client";
  // Out-of-range Velk levels are corrected, and nothing throws.
  engine->setVelkSdkLogLevel(7);
  engine->setVelkSdkLogLevel(-1);
  engine->setVelkSdkLogLevel(4);
}

// The one case here that starts the engine: the process keeps it initialised.
TEST(CorvaneEngineSettings, EmptyLogDirectoryStillRunsEveryStep) {
  EXPECT_FALSE(bytertc::currentLogConfig().set);
  CorvaneEngine* engine = CorvaneEngine::instance();
  ASSERT_TRUE(engine->init("app", L"", false, false));
  EXPECT_FALSE(engine->init("other", L"", false, false));
  std::unique_ptr<BatchControlVideo> batch(engine->createBatchControlVideo(3));
  EXPECT_EQ(dynamic_cast<PendingBatchControlVideo*>(batch.get())->appId, "app") << "the second init kept the first id";
  auto config = bytertc::currentLogConfig();
  EXPECT_TRUE(config.set);
  EXPECT_EQ(config.log_level, 3);
  EXPECT_EQ(config.log_file_size, 10);
  EXPECT_EQ(config.log_path, "");
  EXPECT_EQ(config.log_filename_prefix, "");
  engine->prepareShutdown();
  EXPECT_EQ(Timer::instance()->addTask(0, [] {}, 0), -1) << "timed tasks end with prepareShutdown";
  engine->destory();
}

}  // namespace
