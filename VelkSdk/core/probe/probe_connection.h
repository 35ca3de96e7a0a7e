#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/probe/probe_types.h"

namespace velksdk::probe {

// One probed node as the probe manager sees it.
class IProbeConnection {
 public:
  virtual ~IProbeConnection() = default;
  virtual std::string GetDomain() const = 0;
  virtual bool IsConnected() const = 0;
  virtual int64_t GetConnectTimeMs() const = 0;
  virtual ProbeStats GetLatestStats() const = 0;
  // Empty callback: only the latest sample is refreshed.
  virtual void CollectStats(std::function<void(const ProbeStats&)> callback) = 0;
  // No callback of the connection runs after it returns.
  virtual void Close() = 0;
};

// Makes the probe connections of a probing pass.
class IProbeConnectionFactory {
 public:
  virtual ~IProbeConnectionFactory() = default;
  virtual bool Initialize() = 0;
  // Null when the connection cannot be started (onFailed has been called then).
  // Both callbacks may come on any thread and must only queue work.
  virtual std::shared_ptr<IProbeConnection> Create(const std::string& domain, std::function<void()> onConnected,
                                                   std::function<void(const std::string&)> onFailed) = 0;
};

}  // namespace velksdk::probe
