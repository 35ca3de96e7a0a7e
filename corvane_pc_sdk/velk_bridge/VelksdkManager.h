#pragma once

#include <velk/velk_sdk.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace corvane {

// The SDK's one view of the cloud-rendering library: its log bridge and level,
// the process-wide client handle and the credentials of the current Velk batch
// group, which a group master's phone session reuses.
class VelksdkManager {
 public:
  enum LogLevel : int32_t { TRACE = 0, DEBUG = 1, INFO = 2, WARN = 3, ERROR = 4 };

  static VelksdkManager& getInstance();
  static void logCallback(void* userData, VelkLogLevel level, const char* tag, const char* message);

  void setLogLevel(int32_t level);
  void registerClient(VelkClientHandle handle);
  void cacheBatchCredentials(const std::string& token, const std::string& accessInfo,
                             const std::vector<std::string>& pads);
  // False, outputs untouched, unless every pad is covered; count is always written.
  bool getBatchCredentialsFor(const std::vector<std::string>& pads, std::string& token,
                              std::string& accessInfo, uint64_t& count);
  void uninitialize();

  bool initialize(const std::string& token, const std::string& accessInfo);
  VelkClientHandle getClient() const;
  VelkAndroidInstanceHandle getAndroidInstance() const;
  bool isInitialized() const { return initialized_; }
  VelkSessionHandle createSession(const VelkSessionConfig* config);
  void destroySession(VelkSessionHandle session);
  void setupLogCallback();

 private:
  VelksdkManager();
  ~VelksdkManager();

  mutable std::mutex mutex_;
  std::atomic<bool> initialized_{false};
  VelkClientHandle clientHandle_ = nullptr;
  VelkAndroidInstanceHandle androidInstance_ = nullptr;
  VelkLogCallback logBridge_{};
  std::atomic<int32_t> logLevel_{1};
  std::string initToken_;
  std::string initAccessInfo_;
  std::string batchToken_;
  std::string batchAccessInfo_;
  std::unordered_set<std::string> batchPads_;
};

}  // namespace corvane
