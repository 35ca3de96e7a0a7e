/*
 * Serves one of the session's default channels: it watches for the moment when all six are open
 * and passes incoming text on. Each text is first read into an action, and is then dropped, pushed
 * to the observer or offered to the manager as the answer to a pending message. An answer nobody
 * waits for becomes a push message unless its data is empty. Observer, manager and host are locked
 * for each call, so a message that arrives after they are gone is logged and goes no further.
 */
#include "core/datachannel/default_data_channel_observer.h"

#include "core/datachannel/data_channel_mgr.h"
#include "core/datachannel/inbound_message_reader.h"
#include "logger/log_utils.h"

namespace velksdk {

// This list sets which channels are created and which labels applications may not use. A change
// must also reach kCheckOrder and the count of 6 below, and the list in CloseAllChannels.
const char* const DefaultDataChannelObserver::kDefaultLabels[6] = {"hb",  "km",  "ack",
                                                                   "cd",  "svr", "cloud_device"};

DefaultDataChannelObserver::DefaultDataChannelObserver(
    const std::string& label, std::weak_ptr<IDataChannelMgrObserver> observer,
    std::weak_ptr<DataChannelMgr> manager, std::weak_ptr<IDataChannelHost> host,
    const std::string& sessionId, ReportLog reportLog)
    : SessionComponentBase("DataChannelObserver_" + label, sessionId),
      label_(label),
      observer_(std::move(observer)),
      manager_(std::move(manager)),
      host_(std::move(host)),
      report_log_(std::move(reportLog)) {
  LogUtils::d(log_tag_, "DefaultDataChannelObserver created for channel: " + label_);
}

void DefaultDataChannelObserver::onStateChange() {
  auto host = host_.lock();
  if (!host) {
    LogUtils::w(log_tag_,
                "OnStateChange failed - PeerConnectionClient is null, label: " + label_);
    return;
  }
  const rtc::DataChannelState state = host->GetDataChannelState(label_);
  LogUtils::d(log_tag_, "DataChannel state changed - label: " + label_ +
                            ", state: " + DataChannelStateName(state));
  if (state == rtc::DataChannelState::kClosed) {
    LogUtils::i(log_tag_, "DataChannel closed: " + label_);
  } else if (state == rtc::DataChannelState::kClosing) {
    LogUtils::d(log_tag_, "DataChannel closing: " + label_);
  } else if (state == rtc::DataChannelState::kOpen) {
    LogUtils::d(log_tag_, "DataChannel opened: " + label_);
    // Each channel has its own observer object, so every opening repeats the full count.
    CheckAllChannelsOpened();
  }
}

void DefaultDataChannelObserver::CheckAllChannelsOpened() {
  auto host = host_.lock();
  if (!host) {
    LogUtils::w(log_tag_, "CheckAllChannelsOpened failed - PeerConnectionClient is null");
    return;
  }
  static const char* const kCheckOrder[] = {"ack", "km", "hb", "cd", "svr", "cloud_device"};
  int open = 0;
  for (const char* label : kCheckOrder) {
    const rtc::DataChannelState state = host->GetDataChannelState(label);
    if (state == rtc::DataChannelState::kOpen) {
      ++open;
    } else {
      LogUtils::t(log_tag_, std::string("Channel not opened yet: ") + label +
                                ", state: " + DataChannelStateName(state));
    }
  }
  LogUtils::t(log_tag_, "Opened channels: " + std::to_string(open) + "/6");
  // With five open, the call ends here; the opening that finds all six notifies the observer. No
  // flag is kept of an earlier notification.
  if (open != 6) return;
  LogUtils::i(log_tag_, "All data channels opened successfully");
  if (auto observer = observer_.lock()) {
    observer->OnAllDataChannelsOpened();
  } else {
    LogUtils::w(log_tag_, "Observer is null, cannot notify all channels opened");
  }
}

void DefaultDataChannelObserver::onMessage(const rtc::DataBuffer& buffer) {
  // Only an early exit: the manager can still go away afterwards, so HandleTextMessage locks it
  // again before use.
  if (manager_.expired()) {
    LogUtils::w(log_tag_, "OnMessage failed - DataChannelMgr is null, label: " + label_);
    return;
  }
  if (buffer.binary) {
    LogUtils::w(log_tag_, "OnMessage failed - binary message not supported, label: " + label_);
    return;
  }
  HandleTextMessage(buffer.data);
}

void DefaultDataChannelObserver::HandleTextMessage(const std::string& text) {
  InboundMessage read = InboundMessageReader::Read(label_, text, log_tag_);
  if (read.action == InboundMessage::Action::Drop) return;
  // Comes before the observer and manager checks, so the line is reported even when the message
  // can no longer be delivered.
  if (!read.reportLine.empty() && report_log_) report_log_(read.reportLine);
  auto observer = observer_.lock();
  if (!observer) {
    LogUtils::w(log_tag_, "Observer is null, cannot process message on channel: " + label_);
    return;
  }
  // Locked ahead of the push branch too, so push messages also stop once the manager is gone,
  // although only answers need it.
  auto manager = manager_.lock();
  if (!manager) {
    LogUtils::w(log_tag_, "DataChannelMgr is null, cannot process message on channel: " + label_);
    return;
  }
  if (read.action == InboundMessage::Action::Push) {
    observer->OnPushMessage(label_, read.message, read.instanceId);
    return;
  }
  // True means a pending message took the answer, which must then not reach the observer a second
  // time.
  if (manager->ProcessSendCallback(read.seq, read.instanceId, read.message)) return;
  if (InboundMessageReader::IsEmptyData(read.message)) {
    LogUtils::w(log_tag_, "Empty data in ack message - seq: " + std::to_string(read.seq));
    return;
  }
  LogUtils::t(log_tag_, "Processing as push message - seq: " + std::to_string(read.seq) +
                            ", instance_id: " + read.instanceId);
  // An unclaimed answer is passed on under the fixed name "ack", whichever channel it came in on,
  // while the push branch above uses the channel's own label.
  observer->OnPushMessage("ack", read.message, read.instanceId);
}

}  // namespace velksdk
