#pragma once

#include <memory>
#include <string>

#include "core/connection/session_component_base.h"
#include "core/datachannel/custom_data_channel.h"
#include "core/datachannel/i_data_channel_host.h"
#include "core/datachannel/send_callback.h"
#include "rtc/DataChannel.h"

namespace velksdk {

class DataChannelMgr;

// One custom or labeled channel. The WebRTC channel holds it as a plain
// observer; the manager's table and the application hold it shared. Its
// partners are held weakly and locked per call.
class CustomDataChannelImpl : public CustomDataChannel,
                              public rtc::DataChannelObserver,
                              public SendCallback,
                              public std::enable_shared_from_this<CustomDataChannelImpl>,
                              public SessionComponentBase {
 public:
  static constexpr size_t kMaxHexBytes = 4096;

  // A channel bound to a port on the cloud side.
  CustomDataChannelImpl(const std::string& prefix, int port,
                        std::weak_ptr<CustomDataChannel::Observer> observer,
                        std::weak_ptr<DataChannelMgr> manager, std::weak_ptr<IDataChannelHost> client,
                        const std::string& sessionId);
  // A channel named by the application.
  CustomDataChannelImpl(const std::string& label, std::weak_ptr<CustomDataChannel::Observer> observer,
                        std::weak_ptr<DataChannelMgr> manager, std::weak_ptr<IDataChannelHost> client,
                        const std::string& sessionId);
  ~CustomDataChannelImpl() override;

  const std::string& GetLabel() const { return label_; }
  int GetPort() const { return port_; }
  bool IsLabeled() const { return labeled_; }

  bool Send(const uint8_t* data, size_t size) override;
  void Close() override;

  void onStateChange() override;
  void onMessage(const rtc::DataBuffer& buffer) override;

  void OnResponse(const std::string& request, const std::string& response) override;
  void OnTimeout(const std::string& request) override;

  void RequestWebRTCToCloudAppConnection();

 private:
  CustomDataChannelImpl(const std::string& label, int port, bool labeled,
                        std::weak_ptr<CustomDataChannel::Observer> observer,
                        std::weak_ptr<DataChannelMgr> manager, std::weak_ptr<IDataChannelHost> client,
                        const std::string& sessionId);
  void ReportError(VelkErrorCode code, const std::string& message, const char* goneWarning);
  void Release();

  std::weak_ptr<DataChannelMgr> manager_;
  std::weak_ptr<IDataChannelHost> client_;
  std::weak_ptr<CustomDataChannel::Observer> observer_;
  const int port_;
  const std::string label_;
  const bool labeled_;
};

}  // namespace velksdk
