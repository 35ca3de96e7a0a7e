/*
 * Checks that what a caller sets on the CorvaneEngine singleton arrives where it is used: the
 * configuration, the Vorn reports, the batch and client types created, and the log levels of the
 * libraries. The last test runs init, prepareShutdown and destory in that order and follows the
 * steps through the log. LogCapture makes those lines readable by adding a sink to the shared
 * logger. Because the singletons outlive each test, several tests put values back, and the test
 * that starts the engine expects to find the ByteRTC log configuration still unset.
 */
#include "corvane/CorvaneEngine.h"

#include <bytertc/LogConfig.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <velk/velk_log.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "batch/bytertc/BatchControlSessionBytertcImpl.h"
#include "batch/vorn/BatchControlSessionVornImpl.h"
#include "batch/p2p/BatchControlSessionWebrtcImpl.h"
#include "batch/router/BatchControlSessionMixedImpl.h"
#include "batch/router/StandaloneBatchRoute.h"
#include "client/PhoneClientImpl.h"
#include "client/vorn/VornRoundAccessNetwork.h"
#include "core/engine/ConfigUtil.h"
#include "core/engine/Log.h"
#include "core/engine/RtcLog.h"
#include "core/engine/Timer.h"
#include "vorn/stats/VornConnectStats.h"

using namespace corvane;

namespace {

// Keeps the library's log lines while it lives (the kept logger is the built-in default one
// as long as no log directory was given).
class LogCapture {
 public:
  // The sink writes straight into text_. The old level is kept so that the destructor can restore
  // it after debug lines were let through.
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(text_)) {
    logger_ = defaultLoggerKeep().get();
    level_ = logger_->level();
    logger_->sinks().push_back(sink_);
    logger_->set_level(spdlog::level::debug);
  }
  ~LogCapture() {
    // The logger outlives this object, so the sink has to be taken out before text_ is destroyed;
    // otherwise later log lines would write into a dead stream.
    auto& sinks = logger_->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    logger_->set_level(level_);
  }
  // Whether the lines appear in this order.
  bool inOrder(const std::vector<std::string>& lines) const {
    // Each search starts behind the previous match, so a line listed twice must also be logged
    // twice. Other lines may stand in between.
    const std::string all = text_.str();
    size_t at = 0;
    for (const std::string& line : lines) {
      at = all.find(line, at);
      if (at == std::string::npos) return false;
      at += line.size();
    }
    return true;
  }
  std::string text() const { return text_.str(); }

 private:
  // Declared before sink_, which is built with a reference to it and must be destroyed first.
  std::ostringstream text_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> logger_;
  spdlog::level::level_enum level_;
};

TEST(CorvaneEngineSettings, SettersReachTheConfiguration) {
  CorvaneEngine* engine = CorvaneEngine::instance();
  ConfigUtil* config = ConfigUtil::instance();
  // The host is kept and put back at the end, since later tests in this process share the same
  // configuration.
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

// The access network and the client environment reach what the Vorn legs report.
TEST(CorvaneEngineSettings, VornSettingsReachTheLegsReports) {
  CorvaneEngine* engine = CorvaneEngine::instance();
  engine->setVornAccessNetwork(kVornAccessNetworkCellular);
  engine->setVornClientEnvironment({"inst-1", "Linux", "6.1", "box"});
  // The cellular setting is expected to appear as 3 in a round's report.
  EXPECT_EQ(VornRoundAccessNetwork::process().forRound(), 3) << "the legs' rounds do not see the access network";
  const Json::Value environment = VornConnectStats::clientEnvironment();
  EXPECT_EQ(environment["os_name"].asString(), "Linux") << environment.toStyledString();
  EXPECT_EQ(environment["installation_id"].asString(), "inst-1") << environment.toStyledString();
  // Both settings are process-wide, so they are cleared again for the tests that follow.
  engine->setVornAccessNetwork(kVornAccessNetworkOther);
  engine->setVornClientEnvironment({});
}

TEST(CorvaneEngineSettings, BatchVideoByStreamType) {
  // Without argument, 1 and 3: the router (all types, only ByteRTC, only Velk);
  // 4: the standalone Vorn batch; any other: peer-to-peer.
  const int peerToPeer[] = {0, 2, 5, -1};
  CorvaneEngine* engine = CorvaneEngine::instance();
  for (int type : peerToPeer) {
    // The engine returns a raw pointer that the caller owns, hence the unique_ptr around each
    // created object.
    std::unique_ptr<BatchControlVideo> batch(engine->createBatchControlVideo(type));
    EXPECT_NE(dynamic_cast<BatchControlSessionWebrtcImpl*>(batch.get()), nullptr) << type;
  }
  for (int type : {1, 3}) {
    std::unique_ptr<BatchControlVideo> batch(engine->createBatchControlVideo(type));
    auto* router = dynamic_cast<BatchControlSessionMixedImpl*>(batch.get());
    ASSERT_NE(router, nullptr) << type;
    EXPECT_EQ(router->streamTypeFilter(), type);
  }
  std::unique_ptr<BatchControlVideo> vorn(engine->createBatchControlVideo(4));
  EXPECT_NE(dynamic_cast<BatchControlSessionVornImpl*>(vorn.get()), nullptr) << "the standalone Vorn batch";
  // Leaving out the argument is not the same as passing 0: 0 gives the peer-to-peer batch above,
  // while no argument gives a router whose filter reads 0, meaning all types.
  std::unique_ptr<BatchControlVideo> all(engine->createBatchControlVideo());
  auto* router = dynamic_cast<BatchControlSessionMixedImpl*>(all.get());
  ASSERT_NE(router, nullptr) << "the router for all types";
  EXPECT_EQ(router->streamTypeFilter(), 0);
  std::unique_ptr<PhoneClient> client(engine->createPhoneClient());
  EXPECT_NE(dynamic_cast<PhoneClientImpl*>(client.get()), nullptr) << "the real client";
  // Out-of-range Velk levels are corrected before they reach the cloud-rendering library.
  LogCapture log;
  // Both 7 and -1 end as 3, the warning level, while 0 and 4 are taken as they are. The log must
  // name the rejected value before the request line.
  engine->setVelkSdkLogLevel(7);
  EXPECT_EQ(velk_get_log_level(), 3);
  EXPECT_TRUE(log.inOrder({"Invalid VelkSDK log level: 7, using WARN", "VelkSDK log level request: 7"})) << log.text();
  engine->setVelkSdkLogLevel(-1);
  EXPECT_EQ(velk_get_log_level(), 3);
  engine->setVelkSdkLogLevel(0);
  EXPECT_EQ(velk_get_log_level(), 0);
  engine->setVelkSdkLogLevel(4);
  EXPECT_EQ(velk_get_log_level(), 4);
}

// The one case here that starts the engine: the process keeps it initialised.
TEST(CorvaneEngineSettings, EmptyLogDirectoryStillRunsEveryStep) {
  // Holds only while nothing in this process has called init, as init fills this configuration.
  EXPECT_FALSE(bytertc::currentLogConfig().set);
  CorvaneEngine* engine = CorvaneEngine::instance();
  LogCapture log;
  // Starts from a level other than the expected one, so that the 2 read after init shows that init
  // set it.
  velk_set_log_level(4);
  ASSERT_TRUE(engine->init("app", L"", true, false));
  EXPECT_EQ(RtcLog::severity(), RtcLog::kNone) << "the WebRTC log stays off without CRVLOG_LEVEL=debug";
  EXPECT_EQ(velk_get_log_level(), 2) << "the cloud-rendering library logs at info";
  EXPECT_TRUE(log.inOrder({"step: ByteRTC engines for app", "[CorvaneEngine] VelkSDK Manager initialized"}))
      << log.text();
  // A second init is refused and must leave the first app id in place, which is read back below
  // through a newly created batch.
  EXPECT_FALSE(engine->init("other", L"", false, false));
  std::unique_ptr<BatchControlVideo> batch(engine->createBatchControlVideo(3));
  auto& bytertc = dynamic_cast<BatchControlSessionMixedImpl*>(batch.get())->bytertcSession();
  // A cast to a reference throws std::bad_cast if the route has another type, so a wrong type
  // fails the test here.
  EXPECT_EQ(dynamic_cast<StandaloneBatchRoute<BatchControlSessionBytertcImpl>&>(bytertc).batch().appId(), "app")
      << "the second init kept the first id";
  // Even with an empty directory the ByteRTC log configuration must be handed over, with its path
  // and prefix left empty.
  auto config = bytertc::currentLogConfig();
  EXPECT_TRUE(config.set);
  EXPECT_EQ(config.log_level, 3);
  EXPECT_EQ(config.log_file_size, 10);
  EXPECT_EQ(config.log_path, "");
  EXPECT_EQ(config.log_filename_prefix, "");
  engine->prepareShutdown();
  // After prepareShutdown the timer takes no more work and answers -1 instead of a task id.
  EXPECT_EQ(Timer::instance()->addTask(0, [] {}, 0), -1) << "timed tasks end with prepareShutdown";
  engine->destory();
  // The teardown order is part of the check: ByteRTC engines, group control, the cloud-rendering
  // bridge, then the closing line.
  EXPECT_TRUE(log.inOrder({"step: ByteRTC engines destroyed", "step: group control destroyed",
                           "step: cloud-rendering bridge uninitialised", "[CorvaneEngine] All engines destroyed"}))
      << log.text();
}

}  // namespace
