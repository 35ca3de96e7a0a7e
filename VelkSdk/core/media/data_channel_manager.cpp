/*
 * Creates WebRTC data channels on one peer connection, keeps them in a table by label and sends
 * binary messages through them. Both creation overloads meet in Create, which stores the channel
 * before registering its observer and retires any channel that held the label. Closing works in
 * two steps: the entry leaves the table under the lock, then the channel is unregistered and
 * closed outside it. Senders and state queries likewise copy the channel pointer under the lock
 * and use it afterwards.
 */
#include "core/media/data_channel_manager.h"

#include "logger/log_utils.h"

namespace velksdk {

DataChannelManager::DataChannelManager(const std::string& sessionId,
                                       std::shared_ptr<rtc::PeerConnection> pc)
    : SessionComponentBase("DataChannelManager", sessionId), pc_(std::move(pc)) {}

DataChannelManager::~DataChannelManager() {
  LogUtils::d(log_tag_, "Destroying DataChannelManager");
  std::unordered_map<std::string, ChannelEntry> channels;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Emptying the table first lets the channels be closed without the lock. A callback that asked
    // for a channel's state while the lock was held would deadlock, as std::mutex is not
    // recursive.
    channels.swap(channels_);
  }
  for (auto& [label, entry] : channels) {
    if (!entry.channel) continue;
    // Unregistering comes before the close so that the observers hear nothing of it; those the
    // table owns are released when the local map goes away.
    entry.channel->unregisterObserver();
    entry.channel->close();
  }
  pc_.reset();
}

rtc::DataChannelInit DataChannelManager::MakeChannelConfig(const std::string& label) {
  rtc::DataChannelInit init;
  init.negotiated = false;
  if (label == "km") {
    // Input goes stale fast: a late pointer move is worth less than the next one.
    init.ordered = false;
    // Zero retransmits means a lost message is never sent again; "hb" below allows one more try.
    init.maxRetransmits = 0;
  } else if (label == "hb") {
    init.ordered = false;
    init.maxRetransmits = 1;
  } else {
    // No retransmit limit is set for other labels, so they keep the default of DataChannelInit.
    init.ordered = true;
  }
  return init;
}

std::shared_ptr<rtc::DataChannel> DataChannelManager::CreateDataChannel(
    const std::string& label, std::shared_ptr<rtc::DataChannelObserver> observer) {
  LogUtils::d(log_tag_, "CreateDataChannel: " + label);
  // The raw pointer is read in its own statement because argument evaluation order is unspecified:
  // inside the call, the move could empty the shared pointer before get() ran.
  rtc::DataChannelObserver* raw = observer.get();
  return Create(label, raw, std::move(observer));
}

std::shared_ptr<rtc::DataChannel> DataChannelManager::CreateDataChannel(
    const std::string& label, rtc::DataChannelObserver* observer) {
  LogUtils::d(log_tag_, "CreateDataChannel (non-owning): " + label);
  return Create(label, observer, nullptr);
}

std::shared_ptr<rtc::DataChannel> DataChannelManager::Create(
    const std::string& label, rtc::DataChannelObserver* observer,
    std::shared_ptr<rtc::DataChannelObserver> owned) {
  if (!pc_) {
    LogUtils::w(log_tag_, "PeerConnection is nullptr!");
    return nullptr;
  }
  auto channel = pc_->createDataChannel(label, MakeChannelConfig(label));
  if (!channel) return nullptr;
  ChannelEntry replaced;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // For a new label operator[] inserts an empty entry, so replaced.channel stays null and the
    // retirement step below is skipped.
    ChannelEntry& entry = channels_[label];
    replaced = std::move(entry);
    entry = ChannelEntry{channel, std::move(owned)};
  }
  // In the table first: an observer reads the channel's state by its label.
  if (observer) channel->registerObserver(observer);
  if (replaced.channel) {
    // Its observer may be released with the entry: it must hear nothing more.
    replaced.channel->unregisterObserver();
    replaced.channel->close();
  }
  // An observer must never miss the open transition.
  if (observer && channel->state() == rtc::DataChannelState::kOpen) observer->onStateChange();
  return channel;
}

// A channel opened by the remote side is only logged. It does not enter the table, so Send and
// CloseDataChannel cannot reach it by label through this call.
void DataChannelManager::OnDataChannelCreated(const std::shared_ptr<rtc::DataChannel>& channel) {
  LogUtils::d(log_tag_,
              "Data channel created by remote peer: " + (channel ? channel->label() : ""));
}

void DataChannelManager::CloseDataChannel(const std::string& label) {
  LogUtils::d(log_tag_, "CloseDataChannel label=" + label);
  ChannelEntry entry;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = channels_.find(label);
    if (it != channels_.end()) {
      // Moving the entry out keeps the channel and an owned observer alive until this method
      // returns, after the close.
      entry = std::move(it->second);
      channels_.erase(it);
      found = true;
    }
  }
  if (!found || !entry.channel) {
    LogUtils::w(log_tag_, "CloseDataChannel() dataChannel=null label=" + label);
    return;
  }
  // Unregistered first: after this no callback reaches the observer we release.
  entry.channel->unregisterObserver();
  entry.channel->close();
}

std::shared_ptr<rtc::DataChannel> DataChannelManager::Find(const std::string& label) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = channels_.find(label);
  // The returned shared pointer keeps the channel object alive even if another thread closes the
  // label right after the lock is released.
  return it == channels_.end() ? nullptr : it->second.channel;
}

rtc::DataChannelState DataChannelManager::GetDataChannelState(const std::string& label) const {
  bool empty = false;
  bool known = false;
  std::shared_ptr<rtc::DataChannel> channel;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    empty = channels_.empty();
    auto it = channels_.find(label);
    if (it != channels_.end()) {
      known = true;
      channel = it->second.channel;
    }
  }
  // An empty table is reported as closed without an error log; only a label missing from a filled
  // table is logged as an error.
  if (empty) return rtc::DataChannelState::kClosed;
  if (!known) {
    LogUtils::e(log_tag_, "GetDataChannelState() label=" + label + " channel not found");
    return rtc::DataChannelState::kClosed;
  }
  if (!channel) {
    LogUtils::e(log_tag_, "GetDataChannelState() label=" + label + " channel null");
    return rtc::DataChannelState::kClosed;
  }
  return channel->state();
}

bool DataChannelManager::Send(const std::string& label, const uint8_t* data, size_t size) {
  LogUtils::t(log_tag_, "Send: label = " + label + ", binary size = " + std::to_string(size));
  // Empty messages are refused, so sending an empty string returns false too.
  if (!data || size == 0) {
    LogUtils::w(log_tag_, "Send() label=" + label + " binary data empty");
    return false;
  }
  auto channel = Find(label);
  if (!channel) {
    LogUtils::w(log_tag_, "Send() label=" + label + " channel not found");
    return false;
  }
  // Taken before the send only so that the failure log can show how full the buffer already was.
  const uint64_t before = channel->bufferedAmount();
  rtc::DataBuffer buffer;
  buffer.data.assign(reinterpret_cast<const char*>(data), size);
  buffer.binary = true;
  const bool sent = channel->send(buffer);
  if (!sent) {
    LogUtils::e(log_tag_, "DataChannel Send failed, label=" + label +
                              " state=" + DataChannelStateName(channel->state()) +
                              " Buffered:" + std::to_string(channel->bufferedAmount()) +
                              " Buffered before Send:" + std::to_string(before) +
                              ", Binary size=" + std::to_string(size));
  }
  return sent;
}

bool DataChannelManager::Send(const std::string& label, const std::string& text) {
  return Send(label, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace velksdk
