#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/connection/session_component_base.h"
#include "core/datachannel/ack_message_sender.h"
#include "core/datachannel/custom_data_channel.h"
#include "core/datachannel/i_data_channel_host.h"
#include "core/datachannel/send_callback_manager.h"
#include "rtc/TaskThread.h"

namespace velksdk {

// The session's control channels: opens the six default channels, sends input,
// plain and acknowledged messages, and closes them. Must be owned by a shared pointer.
class DataChannelMgr : public SessionComponentBase,
                       public std::enable_shared_from_this<DataChannelMgr> {
 public:
  using ReportLog = std::function<void(const std::string&)>;
  using InputDelaySink = AckMessageSender::InputDelaySink;

  // The worker thread runs the acknowledged messages' timeouts.
  DataChannelMgr(const std::string& sessionId, std::shared_ptr<IDataChannelHost> host,
                 InputDelaySink inputDelay, std::shared_ptr<IDataChannelMgrObserver> observer,
                 rtc::TaskThread* workerThread, ReportLog reportLog);
  ~DataChannelMgr() override;

  void CreateDefaultChannels();
  bool SendKeyMouseMessage(const std::string& msg);
  bool SendAckMessage(const std::string& msg);
  bool SendAckMessage(const std::string& msg, const std::vector<std::string>& userList);
  bool SendAckMessageWithCallback(const std::string& msg, std::shared_ptr<SendCallback> callback,
                                  int expectedCount, const std::vector<std::string>& userList);
  bool SendToChannel(const std::string& label, const std::string& msg);
  bool SendBinaryToChannel(const std::string& label, const uint8_t* data, size_t size);
  void CloseChannel(const std::string& label);
  void CloseAllChannels();
  bool ProcessSendCallback(int64_t seq, const std::string& instanceId, const Json::Value& data);

  // A channel named after a port on the cloud side; null when refused.
  std::shared_ptr<CustomDataChannel> CreateCustomChannel(
      int port, std::shared_ptr<CustomDataChannel::Observer> observer, const std::string& type);
  bool ValidateCustomChannelCreation(int port);
  // A channel named by the application; null when refused.
  std::shared_ptr<CustomDataChannel> CreateLabeledChannel(
      const std::string& label, std::shared_ptr<CustomDataChannel::Observer> observer);
  // A closed channel's port or label is free again.
  void ReleaseCustomChannel(int port, const std::string& label, bool labeled);
  size_t CustomChannelCount() const;

  static constexpr size_t kMaxCustomChannels = 3;

 private:
  std::shared_ptr<CustomDataChannel> Open(std::shared_ptr<class CustomDataChannelImpl> channel,
                                          IDataChannelHost& host);

  std::weak_ptr<IDataChannelHost> host_;
  std::weak_ptr<IDataChannelMgrObserver> observer_;
  ReportLog report_log_;
  std::shared_ptr<SendCallbackManager> callbacks_;
  AckMessageSender ack_;
  // Guards both tables; nothing is called out while it is held.
  mutable std::mutex custom_mutex_;
  std::map<int, std::shared_ptr<class CustomDataChannelImpl>> custom_channels_;
  std::map<std::string, std::shared_ptr<class CustomDataChannelImpl>> labeled_channels_;
};

}  // namespace velksdk
