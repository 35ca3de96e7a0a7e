#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/connection/session_component_base.h"
#include "core/datachannel/i_data_channel_host.h"
#include "rtc/DataChannel.h"

namespace velksdk {

class DataChannelMgr;

// Follows one default channel: tells the session core when all six are open,
// and routes each text from the cloud side (drop, answer, or push).
class DefaultDataChannelObserver : public rtc::DataChannelObserver, public SessionComponentBase {
 public:
  using ReportLog = std::function<void(const std::string&)>;

  DefaultDataChannelObserver(const std::string& label,
                             std::weak_ptr<IDataChannelMgrObserver> observer,
                             std::weak_ptr<DataChannelMgr> manager,
                             std::weak_ptr<IDataChannelHost> host, const std::string& sessionId,
                             ReportLog reportLog);

  void onStateChange() override;
  void onMessage(const rtc::DataBuffer& buffer) override;

  static const char* const kDefaultLabels[6];

 private:
  void CheckAllChannelsOpened();
  void HandleTextMessage(const std::string& text);

  const std::string label_;
  std::weak_ptr<IDataChannelMgrObserver> observer_;
  std::weak_ptr<DataChannelMgr> manager_;
  std::weak_ptr<IDataChannelHost> host_;
  ReportLog report_log_;
};

}  // namespace velksdk
