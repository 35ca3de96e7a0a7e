/*
 * Starts, configures and tears down the SDK, and hands out phone clients and batch previews. init
 * sets up logging first, so that the later steps can be followed in the file, then starts the RTC
 * engines and the Velk bridge. The setters pass their values on to ConfigUtil, VornRtcClient or
 * VelksdkManager. destory works in a fixed order: the timer stops, open Vorn work gets a bounded
 * wait, and only then do the engines go.
 */
#include "corvane/CorvaneEngine.h"

#include <bytertc/LogConfig.h>
#include <fmt/chrono.h>
#include <fmt/xchar.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "batch/BatchPreviewFactory.h"
#include "client/PhoneClientImpl.h"
#include "client/SessionBackends.h"
#include "client/vorn/VornRtcClient.h"
#include "core/engine/ConfigUtil.h"
#include "core/engine/LaterEngines.h"
#include "core/engine/Log.h"
#include "core/engine/RtcLog.h"
#include "core/media/SignalingLagProbe.h"
#include "core/engine/Timer.h"
#include "core/media/WebrtcEngine.h"
#include "core/engine/utils.h"
#include "velk_bridge/VelksdkManager.h"
#include "rtc/PeerConnectionFactory.h"

namespace corvane {
namespace {

// 100 * 1024 * 1024 bytes, or 100 MiB. Rotation keeps kLogFiles older files beside the current
// one, so one run can fill about 600 MiB.
constexpr size_t kLogFileBytes = 104857600;
constexpr size_t kLogFiles = 5;
constexpr int kVelkInfo = 2;
constexpr int kVelkWarn = 3;
// Limits of the two waits in destory. They run one after the other, so together they can hold up a
// shutdown for about 7 seconds.
constexpr std::chrono::milliseconds kLegsClosedWait{2000};
constexpr std::chrono::milliseconds kSessionExchangesWait{5000};

// The match is exact and case-sensitive: DEBUG does not count, nor does an unset variable.
bool debugLevelRequested() {
  const char* level = std::getenv("CRVLOG_LEVEL");
  return level && std::strcmp(level, "debug") == 0;
}

}  // namespace

CorvaneEngine* CorvaneEngine::instance() {
  static CorvaneEngine* engine = new CorvaneEngine();
  return engine;
}

bool CorvaneEngine::init(const std::string& appId, const std::wstring& logDir, bool startRtcEngines,
                         bool fourthFlag) {
  // A repeated call changes nothing, not even the app id. destory leaves the flag set, so init
  // refuses after a teardown as well.
  if (initialized_) return false;
  fourthFlag_ = fourthFlag;
  appId_ = appId;
  if (!logDir.empty()) setUpLogFile(logDir);

  bytertc::LogConfig logConfig;
  logConfig.log_path = nullptr;
  logConfig.log_level = 3;
  logConfig.log_file_size = 10;
  logConfig.log_filename_prefix = nullptr;
  bytertc::setLogConfig(logConfig);

  RtcLog::setSeverity(debugLevelRequested() ? static_cast<int>(rtc::LogSeverity::kInfo) : RtcLog::kNone);
  // The ByteRTC engines are started for an app id, so an empty one starts none even when
  // startRtcEngines is true.
  if (startRtcEngines && !appId_.empty()) later_engines::startByteRtcEngines(appId_);

  WebrtcEngine* webrtc = WebrtcEngine::getInstance();
  // Ready before the user opens the first phone, whose connection waits for it otherwise.
  // On the engine's worker, which destory() joins: the process never ends in the middle of it.
  webrtc->worker_thread()->post([] { rtc::PeerConnectionFactory::prepareDtlsCertificate(); });
  if (SignalingLagProbe::enabled(std::getenv("VORN_LINK_PROBE")))
    SignalingLagProbe::start(*Timer::instance(), *webrtc->signaling_thread());

  VelksdkManager::getInstance().setLogLevel(kVelkInfo);
  info("[CorvaneEngine] VelkSDK Manager initialized");

  initialized_ = true;
  return true;
}

// Opens a log file named after the UTC day and a random number, which keeps runs of the same day
// apart, and makes it the library's logger. If the file cannot be opened, the error goes to the
// logger in use so far and init carries on with that one.
void CorvaneEngine::setUpLogFile(const std::wstring& logDir) {
  utils::createDirectory(logDir);  // a failure shows when the file is opened
  const std::string date = fmt::format("{:%Y-%m-%d}", fmt::gmtime(std::time(nullptr)));
  const int suffix = utils::randomInt(100000, 999999);
  const std::wstring filePart = fmt::format(L"/corvane[{}]-{}.log", utils::U2W(date), suffix);
  const std::string path = utils::W2U(logDir + filePart);
  std::shared_ptr<spdlog::logger> logger;
  try {
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path, kLogFileBytes, kLogFiles);
    logger = std::make_shared<spdlog::logger>("corvane", sink);
  } catch (const spdlog::spdlog_ex& failure) {
    error("corvane sdk init: cannot open log file {}: {}", path, failure.what());
    return;
  }
  // Written straight to the new logger, because info() still goes to the old one until
  // sealDefaultLogger runs. The flush puts these lines on disk even if the process ends soon
  // after.
  logger->info("corvane sdk init");
  logger->info("log path {}{}", utils::W2U(logDir), utils::W2U(filePart));
  logger->flush();
  spdlog::set_default_logger(logger);
  // Must follow set_default_logger: it keeps whatever logger is the default at this moment, so the
  // other order would leave the library writing to the old one.
  sealDefaultLogger();
  if (debugLevelRequested()) {
    spdlog::set_level(spdlog::level::debug);
    info("log level forced to debug via CRVLOG_LEVEL");
  } else {
    spdlog::set_level(spdlog::level::info);
  }
}

// Wins over CORVANE_SDK_HOST too, since ConfigUtil reads the environment only when it is built.
void CorvaneEngine::setSdkHost(const std::string& host) { ConfigUtil::instance()->setSdkHost(host); }

void CorvaneEngine::setVornClientChannel(const std::string& channel) {
  ConfigUtil::instance()->setVornClientChannel(channel);
}

void CorvaneEngine::setPhoneCaptureAllowed(bool camera, bool microphone) {
  ConfigUtil::instance()->setPhoneCaptureAllowed(camera, microphone);
}

void CorvaneEngine::setVornAccessNetwork(VornAccessNetwork network) { VornRtcClient::setAccessNetwork(network); }

void CorvaneEngine::setVornClientEnvironment(const VornClientEnvironment& environment) {
  VornRtcClient::setClientEnvironment(environment);
}

void CorvaneEngine::setTrafficEventReportMeta(const std::string& versionName, int versionCode) {
  ConfigUtil::instance()->set_app_version_meta(versionName, versionCode);
}

void CorvaneEngine::setPublicStreamReportEnabled(bool enabled) {
  ConfigUtil::instance()->set_public_stream_report_enabled(enabled);
}

void CorvaneEngine::setVelkSdkLogLevel(int level) {
  int applied = level;
  // Levels 0 to 4 pass through. A request for 7 is applied as kVelkWarn (3), while the closing log
  // line still shows the 7 that was asked for.
  if (level < 0 || level > 4) {
    warn("[CorvaneEngine] Invalid VelkSDK log level: {}, using WARN", level);
    applied = kVelkWarn;
  }
  VelksdkManager::getInstance().setLogLevel(applied);
  info("[CorvaneEngine] VelkSDK log level request: {}", level);
}

// Stops the timer ahead of the full teardown. destory stops it again, so calling this first is
// optional.
void CorvaneEngine::prepareShutdown() { Timer::instance()->stop(); }

void CorvaneEngine::destory() {
  Timer::instance()->stop();
  // A leg stopped just now closes its connection on its own thread when its session
  // delete is answered or given up; the engine's threads and factories must outlive that close.
  if (!VornRtcClient::waitForPendingCloses(kLegsClosedWait))
    warn("[CorvaneEngine] Vorn connections still to close after {} ms; tearing down anyway", kLegsClosedWait.count());
  // Creates and deletes still on their way: a session created now is discarded, a delete the service
  // left unanswered in its teardown's budget is sent again. Quitting before their answers would leave
  // sessions open on the service.
  if (!VornSignaling::waitForSessionExchanges(kSessionExchangesWait))
    warn("[CorvaneEngine] Vorn session creates or deletes still unanswered after {} ms",
         kSessionExchangesWait.count());
  later_engines::destroyByteRtcEngines();
  later_engines::destroyGroupControl();
  // Comes before the WebRTC engine's teardown, because retired Vorn sinks have to be released
  // while that engine still exists.
  later_engines::stopVornSinkReaper();
  WebrtcEngine::getInstance()->destory();
  later_engines::uninitializeVelkBridge();
  info("[CorvaneEngine] All engines destroyed");
}

// The engine keeps no pointer to the client, so the caller must see to its end.
PhoneClient* CorvaneEngine::createPhoneClient() {
  PhoneClientDeps deps;
  deps.sessions = sessionBackends();
  deps.isEventSyncMaster = eventSyncMasterOf;
  return new PhoneClientImpl(std::move(deps));
}

// Passes on the app id stored by init, so init has to come first.
BatchControlVideo* CorvaneEngine::createBatchControlVideo(int streamType) {
  return createBatchPreview(streamType, appId_);
}

BatchControlVideo* CorvaneEngine::createBatchControlVideo() { return createMixedBatchPreview(appId_); }

std::vector<DeviceInfo> CorvaneEngine::getVideoDeviceList() {
  auto devices = WebrtcEngine::getInstance()->GetVideoDeviceList();
  debug("CorvaneEngine::getVideoDeviceList: {} devices\n", devices.size());
  return devices;
}

std::vector<DeviceInfo> CorvaneEngine::getAudioDeviceList() { return WebrtcEngine::getInstance()->GetAudioDeviceList(); }

std::vector<DeviceInfo> CorvaneEngine::enumerateAudioInputDevices() {
  return WebrtcEngine::EnumerateAudioInputDevices();
}

}  // namespace corvane
