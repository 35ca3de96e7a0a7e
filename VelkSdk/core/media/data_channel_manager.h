#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/connection/session_component_base.h"
#include "core/datachannel/i_data_channel_host.h"
#include "rtc/DataChannel.h"
#include "rtc/PeerConnection.h"

namespace velksdk {

// The session's WebRTC data channels by label, with their per-label settings.
// One lock guards the table; no channel or observer is called while it is held.
class DataChannelManager : public SessionComponentBase, public IDataChannelHost {
 public:
  DataChannelManager(const std::string& sessionId, std::shared_ptr<rtc::PeerConnection> pc);
  ~DataChannelManager() override;

  static rtc::DataChannelInit MakeChannelConfig(const std::string& label);

  // The table owns the observer.
  std::shared_ptr<rtc::DataChannel> CreateDataChannel(
      const std::string& label, std::shared_ptr<rtc::DataChannelObserver> observer) override;
  // The caller keeps the observer alive until the channel is closed.
  std::shared_ptr<rtc::DataChannel> CreateDataChannel(const std::string& label,
                                                      rtc::DataChannelObserver* observer) override;
  void OnDataChannelCreated(const std::shared_ptr<rtc::DataChannel>& channel);
  void CloseDataChannel(const std::string& label) override;
  rtc::DataChannelState GetDataChannelState(const std::string& label) const override;
  // Always as a binary message, JSON text included.
  bool Send(const std::string& label, const uint8_t* data, size_t size) override;
  bool Send(const std::string& label, const std::string& text) override;

 private:
  struct ChannelEntry {
    std::shared_ptr<rtc::DataChannel> channel;
    std::shared_ptr<rtc::DataChannelObserver> observer;  // empty when the caller owns it
  };

  std::shared_ptr<rtc::DataChannel> Create(const std::string& label,
                                           rtc::DataChannelObserver* observer,
                                           std::shared_ptr<rtc::DataChannelObserver> owned);
  std::shared_ptr<rtc::DataChannel> Find(const std::string& label) const;

  std::shared_ptr<rtc::PeerConnection> pc_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, ChannelEntry> channels_;
};

}  // namespace velksdk
