/*
 * Declares the concrete Client, whose constructor is private, so that code outside the class
 * reaches an object through getInstanceImpl(). Sessions are tracked in a map that pairs the raw
 * pointer used by the Client interface with a shared pointer, and an entry keeps its session alive
 * for as long as it stays in the map.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/biz/client.h"

namespace velksdk {

class AccessInfoManager;
class AndroidInstanceImpl;
class SessionImpl;
class WebSocketClient;

class ClientImpl : public Client {
 public:
  static ClientImpl* getInstanceImpl();

  void prepare(bool testEnv) override;
  int32_t init(const ::VelkConfig& config) override;
  void release() override;
  Session* createSession(const ::VelkSessionConfig* config) override;
  void destroySession(Session* session) override;
  std::shared_ptr<Session> getSessionSharedPtr(Session* session) override;
  AndroidInstance* getAndroidInstance() override;
  int32_t StartProbe(std::function<void(const ProbeResult&)> callback) override;
  void StopProbe() override;
  // Must be defined where AndroidInstanceImpl is a complete type, because the unique_ptr member
  // deletes it there.
  ~ClientImpl() override;

  static constexpr const char* kSdkVersion = "1.35.0";
  static constexpr const char* kBuildId = "b-3f6d2a8e91c4475b8e0d5a7c2b1f9e64";
  static constexpr const char* kBuildNumber = "238";
  static constexpr const char* kCommit = "7c3e19a5";
  static constexpr const char* kBuildTime = "20261112";

 private:
  ClientImpl();
  void initNetworkConnection(bool testEnv);
  void triggerAuthentication(const std::string& token);
  void cleanup_internal();
  std::string GenerateSessionId();

  const std::string log_tag_ = "[ClientImpl]";
  std::shared_ptr<AccessInfoManager> access_info_manager_;
  std::shared_ptr<WebSocketClient> websocket_client_;
  bool prepared_ = false;
  bool test_env_ = false;
  // Keyed by the interface pointer, so a pointer passed in can be looked up without being
  // dereferenced.
  std::unordered_map<Session*, std::shared_ptr<SessionImpl>> sessions_;
  std::unique_ptr<AndroidInstanceImpl> android_instance_;
  std::mutex mutex_;
  bool initialized_ = false;
  uint64_t session_counter_ = 0;
};

// The accelerator address: the production or the test host (settings
// VELK_ACCELERATOR_HOST and VELK_ACCELERATOR_TEST_HOST), port 30443, path "/".
std::string AcceleratorAddress(bool testEnv);

}  // namespace velksdk
