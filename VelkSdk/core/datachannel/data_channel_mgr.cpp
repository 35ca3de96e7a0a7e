/*
 * Routes the session's outgoing traffic to the host by channel label, and keeps the tables of
 * application channels. Text passes through SendToChannel, including what the acknowledged-message
 * sender hands back through its callback; bytes, such as those from custom channels, pass through
 * SendBinaryToChannel. An application channel is entered in its table first and opened on the host
 * second. It leaves when it releases itself or when CloseAllChannels empties both tables. The
 * methods that create channels hand out weak_from_this, so a shared pointer must already own the
 * manager when they are called.
 */
#include "core/datachannel/data_channel_mgr.h"

#include "core/datachannel/custom_data_channel_impl.h"
#include "core/datachannel/data_channel_config.h"
#include "core/datachannel/default_data_channel_observer.h"
#include "core/datachannel/inbound_message_reader.h"
#include "logger/log_utils.h"
#include "utils/json_reader.h"

namespace velksdk {

namespace {

Json::Value ParseOrNull(const std::string& text) {
  Json::Value value;
  JsonReader::Parse(text, &value);  // null when it is no JSON
  return value;
}

std::string TypeOf(const Json::Value& message) {
  // The object test must come first, because JsonCpp does not allow a lookup by name on a string,
  // number or array. A missing "type" reads as null and gives "".
  if (!message.isObject() || !message["type"].isString()) return "";
  return message["type"].asString();
}

// Texts a user typed or pasted, app messages and access data are logged by size only.
bool IsPrivate(const Json::Value& message) {
  static const char* const kPrivateTypes[] = {"join", "paste", "input_text", "trans_message"};
  if (InboundMessageReader::HoldsSecret(message)) return true;
  // An acknowledged message carries its content under "data", so both levels are checked: in
  // {"seq":10000,"data":{"type":"paste"}} the outer type is "" and the inner one matches. A
  // message that is no object is simply looked at twice, which avoids the lookup by name.
  for (const Json::Value* part : {&message, message.isObject() ? &message["data"] : &message}) {
    const std::string type = TypeOf(*part);
    for (const char* p : kPrivateTypes) {
      if (type == p) return true;
    }
  }
  return false;
}

}  // namespace

// The host and observer arrive as shared pointers but are stored weakly, so the manager does not
// keep them alive. callbacks_ must stay declared before ack_, whose initialiser uses it.
DataChannelMgr::DataChannelMgr(const std::string& sessionId,
                               std::shared_ptr<IDataChannelHost> host, InputDelaySink inputDelay,
                               std::shared_ptr<IDataChannelMgrObserver> observer,
                               rtc::TaskThread* workerThread, ReportLog reportLog)
    : SessionComponentBase("DataChannelMgr", sessionId),
      host_(host),
      observer_(observer),
      report_log_(std::move(reportLog)),
      callbacks_(std::make_shared<SendCallbackManager>(sessionId, workerThread)),
      ack_(sessionId, callbacks_,
           [this](const std::string& label, const std::string& text) {
             // Uses the plain this because weak_from_this is still empty during construction; the
             // sender holding this function is itself a member.
             return SendToChannel(label, text);
           },
           std::move(inputDelay)) {}

DataChannelMgr::~DataChannelMgr() {
  LogUtils::d(log_tag_, "~DataChannelMgr - cleaning up resources");
  // In a destructor the weak pointers to this object have already expired, so the channels' own
  // Release finds no manager. The tables have been emptied by then, which leaves nothing to
  // release.
  CloseAllChannels();
}

void DataChannelMgr::CreateDefaultChannels() {
  LogUtils::d(log_tag_, "CreateDefaultChannels - creating all default data channels");
  auto host = host_.lock();
  if (!host) {
    LogUtils::e(log_tag_, "CreateDefaultChannels failed - PeerConnectionClient is null");
    return;
  }
  for (const char* label : DefaultDataChannelObserver::kDefaultLabels) {
    auto observer = std::make_shared<DefaultDataChannelObserver>(
        label, observer_, weak_from_this(), host_, session_id_, report_log_);
    // No reference is kept here: the host receives the shared pointer, unlike in Open, where it
    // gets a plain one. The observer points back to the manager weakly, so the two form no
    // ownership cycle.
    host->CreateDataChannel(label, observer);
    LogUtils::t(log_tag_, std::string("Created default channel: ") + label);
  }
}

bool DataChannelMgr::SendKeyMouseMessage(const std::string& msg) {
  return SendToChannel("km", msg);
}

bool DataChannelMgr::SendAckMessage(const std::string& msg) { return ack_.SendAckMessage(msg); }

bool DataChannelMgr::SendAckMessage(const std::string& msg,
                                    const std::vector<std::string>& userList) {
  return ack_.SendAckMessage(msg, userList);
}

bool DataChannelMgr::SendAckMessageWithCallback(const std::string& msg,
                                                std::shared_ptr<SendCallback> callback,
                                                int expectedCount,
                                                const std::vector<std::string>& userList) {
  return ack_.SendAckMessageWithCallback(msg, std::move(callback), expectedCount, userList);
}

bool DataChannelMgr::SendToChannel(const std::string& label, const std::string& msg) {
  auto host = host_.lock();
  if (!host) {
    LogUtils::w(log_tag_, "SendToChannel failed - PeerConnectionClient is null, label: " + label);
    return false;
  }
  // Parsed for the log and the report only. The text is sent unchanged, even when it is no JSON.
  const Json::Value parsed = ParseOrNull(msg);
  const std::string line = "SendToChannel - label: " + label +
                           ", size: " + std::to_string(msg.size()) +
                           (IsPrivate(parsed) ? std::string() : " msg:" + msg);
  LogUtils::t(log_tag_, line);
  // Only a type at the top level counts here, not one inside "data". The report reuses the log
  // line, so a message held to be private is reported without its text as well.
  if (label == "cloud_device" && report_log_) {
    const std::string type = TypeOf(parsed);
    if (type == "set_master" || type == "set_sync_list" || type == "multi_streaming_request") {
      report_log_(line);
    }
  }
  return host->Send(label, msg);
}

bool DataChannelMgr::SendBinaryToChannel(const std::string& label, const uint8_t* data,
                                         size_t size) {
  auto host = host_.lock();
  if (!host) {
    LogUtils::w(log_tag_,
                "SendBinaryToChannel failed - PeerConnectionClient is null, label: " + label);
    return false;
  }
  // Unlike text, binary content is not logged here, only its size.
  LogUtils::t(log_tag_, "SendBinaryToChannel - label: " + label + ", size: " + std::to_string(size));
  return host->Send(label, data, size);
}

void DataChannelMgr::CloseChannel(const std::string& label) {
  if (auto host = host_.lock()) {
    host->CloseDataChannel(label);
  } else {
    LogUtils::w(log_tag_, "CloseChannel failed - PeerConnectionClient is null");
  }
}

void DataChannelMgr::CloseAllChannels() {
  LogUtils::d(log_tag_, "CloseAllChannels - closing all data channels");
  for (const char* label : {"ack", "km", "hb", "cd", "svr", "cloud_device"}) CloseChannel(label);
  // Close leads back to ReleaseCustomChannel, which takes custom_mutex_. That mutex is not
  // recursive, so closing under the lock would deadlock; the channels are copied out first, and
  // the copies keep them alive through the loop.
  std::vector<std::shared_ptr<CustomDataChannelImpl>> custom;
  {
    std::lock_guard<std::mutex> lock(custom_mutex_);
    for (auto& [port, channel] : custom_channels_) custom.push_back(channel);
    for (auto& [label, channel] : labeled_channels_) custom.push_back(channel);
    // With the tables already empty, the release made by each Close finds no entry and changes
    // nothing.
    custom_channels_.clear();
    labeled_channels_.clear();
  }
  for (auto& channel : custom) channel->Close();
  LogUtils::d(log_tag_, "All channels closed");
}

bool DataChannelMgr::ValidateCustomChannelCreation(int port) {
  std::lock_guard<std::mutex> lock(custom_mutex_);
  // Counts port channels only: with three in the table a fourth is refused, while labeled channels
  // have no such limit.
  if (custom_channels_.size() >= kMaxCustomChannels) {
    LogUtils::e(log_tag_, "ValidateCustomChannelCreation failed - too many channels (max " +
                              std::to_string(kMaxCustomChannels) + "), port: " + std::to_string(port));
    return false;
  }
  if (custom_channels_.count(port)) {
    LogUtils::w(log_tag_, "ValidateCustomChannelCreation failed - port already exists: " +
                              std::to_string(port));
    return false;
  }
  // Holds only for this moment, since the lock ends with the call; CreateCustomChannel therefore
  // cannot rely on it alone.
  return true;
}

// Call it only after the channel is in its table: the host receives a plain pointer, and the
// table's reference keeps the object alive even if the application drops its own.
std::shared_ptr<CustomDataChannel> DataChannelMgr::Open(std::shared_ptr<CustomDataChannelImpl> channel,
                                                        IDataChannelHost& host) {
  // The WebRTC channel holds the object only as its observer.
  host.CreateDataChannel(channel->GetLabel(), static_cast<rtc::DataChannelObserver*>(channel.get()));
  return channel;
}

std::shared_ptr<CustomDataChannel> DataChannelMgr::CreateCustomChannel(
    int port, std::shared_ptr<CustomDataChannel::Observer> observer, const std::string& type) {
  if (!ValidateCustomChannelCreation(port)) return nullptr;
  auto host = host_.lock();
  if (!host) {
    LogUtils::e(log_tag_, "CreateCustomChannel failed - PeerConnectionClient is null");
    return nullptr;
  }
  // Type "android" with port 8080 gives the label "cs_android_8080".
  auto channel = std::make_shared<CustomDataChannelImpl>(
      DataChannelConfig::GetCustomChannelPrefix(type), port, observer, weak_from_this(), host, session_id_);
  {
    std::lock_guard<std::mutex> lock(custom_mutex_);
    // Checked again under the lock: two callers may have asked for the same port.
    if (custom_channels_.size() >= kMaxCustomChannels || custom_channels_.count(port)) {
      LogUtils::w(log_tag_, "ValidateCustomChannelCreation failed - port already exists: " +
                                std::to_string(port));
      return nullptr;
    }
    // Entered before Open, so that a close reported early finds an entry to release. The key is
    // the port alone, so "cs_8080" and "cs_android_8080" cannot exist side by side.
    custom_channels_[port] = channel;
  }
  Open(channel, *host);
  LogUtils::i(log_tag_, "Custom channel created successfully - label: " + channel->GetLabel());
  return channel;
}

std::shared_ptr<CustomDataChannel> DataChannelMgr::CreateLabeledChannel(
    const std::string& label, std::shared_ptr<CustomDataChannel::Observer> observer) {
  if (label.empty()) {
    LogUtils::e(log_tag_, "CreateLabeledChannel failed - label is empty");
    return nullptr;
  }
  // A default label would give the application's channel the same name as one of the session's
  // control channels.
  if (DataChannelConfig::IsDefaultChannel(label)) {
    LogUtils::e(log_tag_, "CreateLabeledChannel failed - label conflicts with default channel: " + label);
    return nullptr;
  }
  auto host = host_.lock();
  if (!host) {
    LogUtils::e(log_tag_, "CreateLabeledChannel failed - PeerConnectionClient is null");
    return nullptr;
  }
  auto channel = std::make_shared<CustomDataChannelImpl>(label, observer, weak_from_this(), host,
                                                         session_id_);
  {
    std::lock_guard<std::mutex> lock(custom_mutex_);
    // emplace tests and inserts in one step under the lock and leaves an existing entry untouched,
    // so no separate check is needed beforehand.
    if (!labeled_channels_.emplace(label, channel).second) {
      LogUtils::w(log_tag_, "CreateLabeledChannel failed - labeled channel already exists: " + label);
      return nullptr;
    }
  }
  Open(channel, *host);
  LogUtils::i(log_tag_, "Labeled channel created successfully - label: " + label);
  return channel;
}

// May be called more than once for a channel, for instance by Close after a closed state; a call
// that finds no entry does nothing.
void DataChannelMgr::ReleaseCustomChannel(int port, const std::string& label, bool labeled) {
  std::shared_ptr<CustomDataChannelImpl> released;  // destroyed after the lock
  std::lock_guard<std::mutex> lock(custom_mutex_);
  if (labeled) {
    auto found = labeled_channels_.find(label);
    if (found != labeled_channels_.end() && found->second->GetLabel() == label) {
      released = found->second;
      labeled_channels_.erase(found);
    }
  } else {
    auto found = custom_channels_.find(port);
    // The key is only the port, so the label is compared too: a late release from "cs_8080" must
    // not remove a "cs_android_8080" that has taken the port since.
    if (found != custom_channels_.end() && found->second->GetLabel() == label) {
      released = found->second;
      custom_channels_.erase(found);
    }
  }
}

size_t DataChannelMgr::CustomChannelCount() const {
  std::lock_guard<std::mutex> lock(custom_mutex_);
  // Labeled channels are not included, which matches what kMaxCustomChannels limits.
  return custom_channels_.size();
}

bool DataChannelMgr::ProcessSendCallback(int64_t seq, const std::string& instanceId,
                                         const Json::Value& data) {
  // False tells the default channel's observer that no pending message claimed the answer, and it
  // may then pass it on as a push message.
  return ack_.ProcessSendCallback(seq, instanceId, data);
}

}  // namespace velksdk
