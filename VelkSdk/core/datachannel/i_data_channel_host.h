#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <json/value.h>

#include "rtc/DataChannel.h"

namespace velksdk {

inline const char* DataChannelStateName(rtc::DataChannelState state) {
  switch (state) {
    case rtc::DataChannelState::kConnecting: return "connecting";
    case rtc::DataChannelState::kOpen: return "open";
    case rtc::DataChannelState::kClosing: return "closing";
    default: return "closed";
  }
}

// What the session-level channel manager needs of the connection's channel table.
class IDataChannelHost {
 public:
  virtual ~IDataChannelHost() = default;
  // The table owns the observer.
  virtual std::shared_ptr<rtc::DataChannel> CreateDataChannel(
      const std::string& label, std::shared_ptr<rtc::DataChannelObserver> observer) = 0;
  // The caller keeps the observer alive until the channel is closed.
  virtual std::shared_ptr<rtc::DataChannel> CreateDataChannel(
      const std::string& label, rtc::DataChannelObserver* observer) = 0;
  virtual void CloseDataChannel(const std::string& label) = 0;
  virtual rtc::DataChannelState GetDataChannelState(const std::string& label) const = 0;
  virtual bool Send(const std::string& label, const uint8_t* data, size_t size) = 0;
  virtual bool Send(const std::string& label, const std::string& text) = 0;
};

// The session core's side: pushes and readiness, called on the signalling thread.
class IDataChannelMgrObserver {
 public:
  virtual ~IDataChannelMgrObserver() = default;
  virtual void OnPushMessage(const std::string& label, Json::Value& message,
                             const std::string& instanceId) = 0;
  virtual void OnAllDataChannelsOpened() = 0;
};

}  // namespace velksdk
