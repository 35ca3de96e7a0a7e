/*
 * Wraps the Velk C library behind one process-wide object that holds the log bridge, the client
 * and Android instance handles, and the cached batch credentials. Constructing it installs the log
 * callback; initialize then fetches the handles, and the getters and createSession return null
 * until that has succeeded. One mutex guards handles and credentials, while the log level is
 * atomic so that the callback can read it without the lock. Session calls copy the client handle
 * under the mutex and enter the library after releasing it.
 */
#include "velk_bridge/VelksdkManager.h"

#include "core/engine/Log.h"

namespace corvane {

namespace {

const char* LevelName(int32_t level) {
  switch (level) {
    case 0: return "TRACE";
    case 1: return "DEBUG";
    case 2: return "INFO";
    case 3: return "WARN";
    case 4: return "ERROR";
    default: return "UNKNOWN";
  }
}

}  // namespace

VelksdkManager& VelksdkManager::getInstance() {
  // Never destroyed: the library may log from its own threads until the process ends.
  static VelksdkManager* manager = new VelksdkManager();
  return *manager;
}

VelksdkManager::VelksdkManager() { setupLogCallback(); }

VelksdkManager::~VelksdkManager() { uninitialize(); }

// The library gets a pointer to a member struct and `this` as user data, so both stay valid as
// long as the object does.
void VelksdkManager::setupLogCallback() {
  logBridge_.user_data = this;
  logBridge_.callback = &VelksdkManager::logCallback;
  velk_set_log_callback(&logBridge_);
  // Matches the initial value of logLevel_, so the library's filter and the callback's own filter
  // start out equal.
  velk_set_log_level(1);
}

void VelksdkManager::logCallback(void* userData, VelkLogLevel level, const char* tag,
                                 const char* message) {
  auto* self = static_cast<VelksdkManager*>(userData);
  // With logLevel_ at 2, levels 0 and 1 stop here; anything above 4 is dropped whatever the
  // setting.
  if (!self || level < self->logLevel_.load() || level > 4) return;
  // A null tag or message becomes an empty string, since the formatter must not be given a null
  // char pointer.
  const char* t = tag ? tag : "";
  const char* m = message ? message : "";
  switch (level) {
    // Trace and debug lines are written at info level and keep their own level only in the text.
    case VELK_LOG_LEVEL_TRACE: info("[VELK][TRACE][{}] {}", t, m); break;
    case VELK_LOG_LEVEL_DEBUG: info("[VELK][DEBUG][{}] {}", t, m); break;
    case VELK_LOG_LEVEL_INFO: info("[VELK][{}] {}", t, m); break;
    case VELK_LOG_LEVEL_WARNING: warn("[VELK][{}] {}", t, m); break;
    default: error("[VELK][{}] {}", t, m); break;
  }
}

// Changes both filters. The value is not range-checked: 5 is logged as UNKNOWN, yet applied, and
// then no message passes the callback's test.
void VelksdkManager::setLogLevel(int32_t level) {
  logLevel_ = level;
  velk_set_log_level(level);
  info("[VelksdkManager] Log level set to {}", LevelName(level));
}

// The first handle stays until uninitialize, which also releases one registered here. Registering
// does not count as initializing, so getClient still returns null afterwards.
void VelksdkManager::registerClient(VelkClientHandle handle) {
  if (!handle) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (clientHandle_ && clientHandle_ != handle) {
    warn("[VelksdkManager] Ignoring a different global client handle");
    return;
  }
  clientHandle_ = handle;
}

// Holds one batch group at a time: a complete call replaces the previous group, and a call with
// any empty argument leaves it alone.
void VelksdkManager::cacheBatchCredentials(const std::string& token, const std::string& accessInfo,
                                           const std::vector<std::string>& pads) {
  if (token.empty() || accessInfo.empty() || pads.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  batchToken_ = token;
  batchAccessInfo_ = accessInfo;
  // The set drops duplicate pads, so the logged count can be smaller than pads.size().
  batchPads_ = std::unordered_set<std::string>(pads.begin(), pads.end());
  info("[VelksdkManager] cached batch credentials: podCount={}", batchPads_.size());
}

bool VelksdkManager::getBatchCredentialsFor(const std::vector<std::string>& pads, std::string& token,
                                            std::string& accessInfo, uint64_t& count) {
  std::lock_guard<std::mutex> lock(mutex_);
  count = batchPads_.size();
  if (batchToken_.empty() || batchAccessInfo_.empty() || pads.empty()) return false;
  // All or nothing: with a and b cached, a request for a succeeds and one for a and c fails.
  for (const auto& pad : pads) {
    if (!batchPads_.count(pad)) return false;
  }
  token = batchToken_;
  accessInfo = batchAccessInfo_;
  return true;
}

void VelksdkManager::uninitialize() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A handle that was only registered also needs releasing, hence the test of both.
  if (clientHandle_ || initialized_) {
    info("[VelksdkManager] Uninitializing VelkSDK");
    if (clientHandle_) velk_client_release(clientHandle_);
    clientHandle_ = nullptr;
    androidInstance_ = nullptr;
    initToken_.clear();
    initAccessInfo_.clear();
    initialized_ = false;
    info("[VelksdkManager] VelkSDK uninitialized");
  }
  // Cleared outside the condition, because batch credentials can be cached without any client.
  batchToken_.clear();
  batchAccessInfo_.clear();
  batchPads_.clear();
}

// The token and access information are only remembered here, to tell a harmless repeat call from a
// conflicting one.
bool VelksdkManager::initialize(const std::string& token, const std::string& accessInfo) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (initialized_) {
    if (token == initToken_ && accessInfo == initAccessInfo_) {
      info("[VelksdkManager] Already initialized with same parameters");
      return true;
    }
    warn("[VelksdkManager] Already initialized with different parameters, need uninitialize first");
    return false;
  }
  info("[VelksdkManager] Initializing VelkSDK");
  clientHandle_ = velk_client_get_instance();
  if (!clientHandle_) {
    error("[VelksdkManager] Failed to get VelkClient instance");
    return false;
  }
  velk_client_prepare(clientHandle_, false);
  androidInstance_ = velk_client_get_android_instance(clientHandle_);
  if (!androidInstance_) {
    error("[VelksdkManager] Failed to get Android instance");
    clientHandle_ = nullptr;
    return false;
  }
  // Set only when both handles are held, still under the mutex, so the getters never pair a true
  // flag with a half-finished start.
  initialized_ = true;
  initToken_ = token;
  initAccessInfo_ = accessInfo;
  info("[VelksdkManager] VelkSDK initialized successfully");
  return true;
}

VelkClientHandle VelksdkManager::getClient() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!initialized_) {
    warn("[VelksdkManager] VelkSDK not initialized, returning nullptr");
    return nullptr;
  }
  return clientHandle_;
}

VelkAndroidInstanceHandle VelksdkManager::getAndroidInstance() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!initialized_) {
    warn("[VelksdkManager] VelkSDK not initialized, returning nullptr");
    return nullptr;
  }
  return androidInstance_;
}

VelkSessionHandle VelksdkManager::createSession(const VelkSessionConfig* config) {
  VelkClientHandle client = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialized_) {
      error("[VelksdkManager] Cannot create session: VelkSDK not initialized");
      return nullptr;
    }
    client = clientHandle_;
  }
  if (!client) {
    error("[VelksdkManager] Cannot create session: VelkClient is null");
    return nullptr;
  }
  // Takes effect only when config is null; members not set below keep their value-initialized
  // state.
  VelkSessionConfig defaults{};
  defaults.video_width = -1;
  defaults.video_height = -1;
  defaults.statsInterval = 5;
  defaults.enable_audio = true;
  defaults.concurrentStreamingInstances = 1;
  defaults.enable_passive_probe = true;
  VelkSessionHandle session = velk_client_create_session(client, config ? config : &defaults);
  if (session) {
    info("[VelksdkManager] Session created successfully");
  } else {
    error("[VelksdkManager] Failed to create session");
  }
  return session;
}

// Does nothing once the manager is uninitialized, so sessions have to be destroyed before
// uninitialize is called.
void VelksdkManager::destroySession(VelkSessionHandle session) {
  VelkClientHandle client = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialized_ || !clientHandle_ || !session) return;
    client = clientHandle_;
  }
  velk_client_destroy_session(client, session);
  info("[VelksdkManager] Session destroyed");
}

}  // namespace corvane
