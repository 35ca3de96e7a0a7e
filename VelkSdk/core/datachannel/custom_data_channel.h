#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velksdk {

using VelkErrorCode = int32_t;
constexpr VelkErrorCode kVelkErrorSendFailed = 102001;
constexpr VelkErrorCode kVelkErrorChannelClosed = 102002;

// An application's own data channel in a session: bound to a port on the
// cloud side, or named by the application (port 0).
class CustomDataChannel {
 public:
  class Observer {
   public:
    virtual ~Observer() = default;
    virtual void OnConnected(int port) = 0;
    virtual void OnError(int port, const VelkErrorCode& code, const std::string& message) = 0;
    virtual void OnMessage(int port, const uint8_t* data, size_t size) = 0;
  };

  virtual ~CustomDataChannel() = default;
  virtual bool Send(const uint8_t* data, size_t size) = 0;
  virtual void Close() = 0;
};

}  // namespace velksdk
