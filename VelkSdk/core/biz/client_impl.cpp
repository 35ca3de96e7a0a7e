/*
 * Holds the process-wide client: its settings, the sessions it owns, the shared network client and
 * the one phone-operations object. A caller may call prepare first, must call init before asking
 * for sessions or the phone object, and ends with release, after which init can start over.
 * Sessions are owned by a map keyed by their raw pointer, and that pointer is the handle callers
 * pass back. One mutex guards this state; the private helpers expect it to be held already and do
 * not lock it.
 */
#include "core/biz/client_impl.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <thread>

#include "core/biz/access_info_manager.h"
#include "core/biz/android_instance_impl.h"
#include "core/monitoring/global_report_scheduler.h"
#include "core/network/websocket_client.h"
#include "core/sdk_context.h"
#include "core/session/session_impl.h"
#include "logger/log_utils.h"
#include "utils/media_task_queue_pool.h"

namespace velksdk {

namespace {

// Configuration strings may be null, and streaming a null pointer or making a std::string from it
// is undefined.
const char* Text(const char* text) { return text ? text : ""; }
const char* Flag(bool value) { return value ? "true" : "false"; }

// A variable that is set but empty counts as unset, so the fallback is used.
std::string Setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

}  // namespace

// Only the host can be overridden. Scheme, port and path are added here, so the setting must be a
// bare host name.
std::string AcceleratorAddress(bool testEnv) {
  const std::string host = testEnv ? Setting("VELK_ACCELERATOR_TEST_HOST", "accelerator-test.velk.cloud")
                                   : Setting("VELK_ACCELERATOR_HOST", "accelerator.velk.cloud");
  return "wss://" + host + ":30443/";
}

Client* Client::getInstance() { return ClientImpl::getInstanceImpl(); }

// Created on first use and kept until the process ends; release() resets its state but does not
// destroy it.
ClientImpl* ClientImpl::getInstanceImpl() {
  static ClientImpl client;
  return &client;
}

// The phone object receives a weak reference to the manager, and the client stays the owner.
ClientImpl::ClientImpl()
    : access_info_manager_(std::make_shared<AccessInfoManager>()),
      android_instance_(std::make_unique<AndroidInstanceImpl>()) {
  LogUtils::i("Client", std::string("SdkVersion = ") + kSdkVersion + ", BUILD_ID = " + kBuildId +
                            ", BUILD_NUM = " + kBuildNumber);
  android_instance_->SetAccessInfoManager(access_info_manager_);
}

// Defined where AndroidInstanceImpl is a complete type, which unique_ptr needs to delete it.
ClientImpl::~ClientImpl() = default;

// Only records the choice; the connection is opened by init. The first call wins: prepare(true)
// followed by prepare(false) keeps the test environment until release.
void ClientImpl::prepare(bool testEnv) {
  std::lock_guard<std::mutex> lock(mutex_);
  LogUtils::d(log_tag_, std::string("prepare() | testEnv:") + Flag(testEnv));
  if (prepared_) {
    LogUtils::d(log_tag_, "prepare() already called, skipping");
    return;
  }
  test_env_ = testEnv;
  prepared_ = true;
}

int32_t ClientImpl::init(const ::VelkConfig& config) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::ostringstream line;
  line << "init() | sdkType:" << config.sdkType << " | streamOpt:" << Flag(config.streamOpt)
       << " | hardwareDecode:" << Flag(config.hardwareDecode)
       << " | productId:" << Text(config.productId) << " | version:" << kSdkVersion
       << " | commit:" << kCommit << " | build time:" << kBuildTime;
  LogUtils::i(log_tag_, line.str());
  LogUtils::d(log_tag_, "System info collection not available on this platform");
  SdkContext::GetInstance().Initialize(static_cast<VelkSdkType>(config.sdkType), config.streamOpt,
                                       config.hardwareDecode, Text(config.productId));
  // Leaving here keeps initialized_ as it was, so after a failed first init createSession still
  // refuses, and init can be tried again.
  if (!access_info_manager_->setInstanceAccessInfo(Text(config.accessInfo), Text(config.token))) {
    LogUtils::e(log_tag_, "setInstanceAccessInfo failed");
    return VELK_INVALID_PARAMETER;
  }
  initialized_ = true;
  GlobalReportScheduler::GetInstance().Start();
  // The network client is created only after prepare and not for the cloud phone PaaS type.
  // Otherwise init still succeeds and sessions are made without it.
  if (prepared_ && config.sdkType != VELK_SDK_TYPE_CLOUD_PHONE_PAAS) {
    LogUtils::d(log_tag_, "init() | prepare was called, initializing WebSocket connection");
    initNetworkConnection(test_env_);
  }
  // A repeated init keeps the existing network client and just authenticates again with the new
  // token. Without a client this does nothing.
  triggerAuthentication(Text(config.token));
  return VELK_SUCCESS;
}

// Called from init with the mutex held. It must not lock again, as std::mutex is not recursive. A
// failure here is logged but does not make init fail.
void ClientImpl::initNetworkConnection(bool testEnv) {
  if (websocket_client_) {
    LogUtils::d(log_tag_, "initNetworkConnection() already initialized");
    return;
  }
  LogUtils::t(log_tag_, "initNetworkConnection() creating network client");
  websocket_client_ = CreateWebSocketClient();
  if (!websocket_client_) {
    LogUtils::e(log_tag_, "initNetworkConnection() failed to create network client");
    return;
  }
  WebSocketConfig config;
  config.uri = AcceleratorAddress(testEnv);
  config.subprotocol = "accelerator-v1";
  config.connectTimeoutMs = 10000;
  config.handshakeTimeoutMs = 5000;
  config.heartbeatIntervalMs = 5000;
  config.autoReconnect = false;
  config.reconnectDelayMs = 3000;
  config.maxReconnectAttempts = 5;
  config.verbose = LogUtils::GetLogLevel() < 1;
  config.caFile = Setting("VELK_CA_FILE", "");
  // The configuration has to be handed over before Connect(), which starts the connection with it.
  websocket_client_->SetConfig(config);
  LogUtils::i(log_tag_, "initNetworkConnection() connecting to: " + config.uri);
  websocket_client_->Connect();
  LogUtils::i(log_tag_, "initNetworkConnection() connection initiated (authentication pending)");
}

void ClientImpl::triggerAuthentication(const std::string& token) {
  if (!websocket_client_) return;
  LogUtils::i(log_tag_, "triggerAuthentication() initiating VerifyToken request");
  websocket_client_->ConnectAndAuthenticate(token);
}

// Builds 18 digits from month, day, hour, minute, milliseconds, process id and a counter. On 5
// March at 14:07 with 89 ms, process 12345 and counter 7, the id is 030514070892345007. The
// remainders keep the last two parts at four and three digits. The counter tells apart sessions
// made within the same millisecond.
std::string ClientImpl::GenerateSessionId() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const int millis = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  // localtime_r fills the caller's own struct, while localtime shares one buffer between threads.
  localtime_r(&seconds, &local);
  char id[32];
  std::snprintf(id, sizeof(id), "%02d%02d%02d%02d%03d%04d%03d", local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, millis, static_cast<int>(getpid() % 10000),
                static_cast<int>(session_counter_++ % 1000));
  return id;
}

// The map holds the owning reference. The returned pointer is a handle that stays registered until
// destroySession or release, and the caller must not delete it.
Session* ClientImpl::createSession(const ::VelkSessionConfig* config) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!initialized_) {
    LogUtils::e(log_tag_, "createSession failed, please init first");
    return nullptr;
  }
  const std::string id = GenerateSessionId();
  std::shared_ptr<SessionImpl> session;
  if (config) {
    std::ostringstream line;
    line << "createSession | video_width:" << config->video_width
         << " | video_height:" << config->video_height << " | fps:" << config->fps
         << " | max_bitrate:" << config->max_bitrate << " | min_bitrate:" << config->min_bitrate
         << " | user_id:" << (config->user_id ? config->user_id : "null")
         << " | statsInterval:" << config->statsInterval
         << " | concurrentStreamingInstances:" << config->concurrentStreamingInstances
         << " | enable_audio:" << Flag(config->enable_audio)
         << " | preferred_domain:" << (config->preferred_domain ? config->preferred_domain : "null")
         << " | enable_passive_probe:" << Flag(config->enable_passive_probe)
         << " | session_mode:" << (config->session_mode == 1 ? "Exclusive" : "Shared")
         << " | shared_decoder_count:" << config->shared_decoder_count;
    LogUtils::i(log_tag_, line.str());
    // This is the velksdk type, not the global one the caller passes, so the fields are carried
    // over one by one. A new field must be added here too, or the session will not see it.
    VelkSessionConfig copy;
    copy.video_width = config->video_width;
    copy.video_height = config->video_height;
    copy.fps = config->fps;
    copy.max_bitrate = config->max_bitrate;
    copy.min_bitrate = config->min_bitrate;
    copy.statsInterval = config->statsInterval;
    copy.user_id = config->user_id;
    copy.enable_audio = config->enable_audio;
    copy.concurrentStreamingInstances = config->concurrentStreamingInstances;
    copy.preferred_domain = nullptr;  // the passive probe does not run here
    copy.enable_passive_probe = false;
    copy.session_mode = config->session_mode;
    copy.shared_decoder_count = config->shared_decoder_count;
    session = std::make_shared<SessionImpl>(id, copy);
  } else {
    session = std::make_shared<SessionImpl>(id);
  }
  // The manager and the network client are set before Init(), so they are in place when the
  // session starts up.
  session->SetAccessInfoManager(access_info_manager_);
  if (websocket_client_) session->SetWebSocketClient(websocket_client_);
  session->Init();
  android_instance_->BindSession(session);
  // The pointer is read before the move below, which leaves session empty.
  Session* handle = session.get();
  sessions_[handle] = std::move(session);
  LogUtils::i(log_tag_, "createSession success, sessionId: " + id);
  return handle;
}

// An unknown or already destroyed handle is ignored. Ownership is moved out under the lock, but
// the worker is drained after it is released, so other client calls need not wait and work that
// calls back into the client cannot deadlock on this mutex.
void ClientImpl::destroySession(Session* session) {
  std::shared_ptr<SessionImpl> owned;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = sessions_.find(session);
    if (found == sessions_.end()) return;
    owned = std::move(found->second);
    sessions_.erase(found);
  }
  owned->DrainWorkerThread();
}

// The pointer is only compared, not followed, so a handle already removed gives null. The returned
// reference keeps the session alive while a caller uses it, even if another thread destroys it
// meanwhile.
std::shared_ptr<Session> ClientImpl::getSessionSharedPtr(Session* session) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = sessions_.find(session);
  return found == sessions_.end() ? nullptr : std::shared_ptr<Session>(found->second);
}

// The client keeps ownership. The object outlives release(), which only unbinds its session.
AndroidInstance* ClientImpl::getAndroidInstance() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!initialized_) {
    LogUtils::e(log_tag_, "getAndroidInstance failed, please init first");
    return nullptr;
  }
  return android_instance_.get();
}

// The callback is dropped and will not be called.
int32_t ClientImpl::StartProbe(std::function<void(const ProbeResult&)> /*callback*/) {
  return VELK_NOT_SUPPORTED;
}

void ClientImpl::StopProbe() {}

// Either flag is enough, so a prepare without init can be undone as well.
void ClientImpl::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!initialized_ && !prepared_) {
    LogUtils::w(log_tag_, "release() called but not initialized");
    return;
  }
  LogUtils::i(log_tag_, "release() | cleaning up all resources");
  cleanup_internal();
  LogUtils::i(log_tag_, "release() | completed");
}

// Runs with the mutex held. Sessions go first, so that the report scheduler is still running while
// they end and the network client they share is closed after them.
void ClientImpl::cleanup_internal() {
  if (!sessions_.empty()) {
    LogUtils::w(log_tag_, "Force destroying " + std::to_string(sessions_.size()) + " active sessions");
    // Drops the client's references; a session still held through getSessionSharedPtr lives until
    // that holder lets go.
    sessions_.clear();
  }
  android_instance_->BindSession({});
  if (websocket_client_) {
    LogUtils::i(log_tag_, "cleanup_internal: Closing network client...");
    websocket_client_->Close();
    // The mutex stays locked during this pause, so other client calls that need it wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    websocket_client_.reset();
    LogUtils::i(log_tag_, "cleanup_internal: Network client closed");
  }
  // What the sessions reported last goes out now, on this thread.
  GlobalReportScheduler::GetInstance().Stop();
  SdkContext::GetInstance().Reset();
  MediaTaskQueuePool::GetInstance().Shutdown();
  // From here createSession refuses until the next init, and prepare must be called again before
  // that init if the network connection is wanted.
  initialized_ = false;
  prepared_ = false;
  test_env_ = false;
}

}  // namespace velksdk
