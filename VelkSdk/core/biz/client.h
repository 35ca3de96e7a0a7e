#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "velk/velk_types.h"

namespace velksdk {

class AndroidInstance;
class Session;
struct VelkSessionConfig;

// The library's probe result; no probe runs in this build, so none is made.
struct ProbeResult {};

// The process-wide client behind the velk_client_ functions.
class Client {
 public:
  static Client* getInstance();

  virtual void prepare(bool testEnv) = 0;
  virtual int32_t init(const ::VelkConfig& config) = 0;
  virtual void release() = 0;
  virtual Session* createSession(const ::VelkSessionConfig* config) = 0;
  virtual void destroySession(Session* session) = 0;
  virtual std::shared_ptr<Session> getSessionSharedPtr(Session* session) = 0;
  virtual AndroidInstance* getAndroidInstance() = 0;
  virtual int32_t StartProbe(std::function<void(const ProbeResult&)> callback) = 0;
  virtual void StopProbe() = 0;
  virtual ~Client() = default;
};

}  // namespace velksdk
