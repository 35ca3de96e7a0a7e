/*
 * Runs one application channel: outgoing bytes go to the manager under the channel's label, while
 * state changes, server answers and incoming data become Observer calls. A port channel is not
 * reported as connected when WebRTC opens it. Opening first sends a request through the manager's
 * acknowledged messages, and then OnResponse with code 0 leads to OnConnected, while a bad answer
 * or OnTimeout leads to OnError. A labeled channel skips that exchange and reports OnConnected
 * with port 0 as soon as it opens. Close and a closed state both end in Release, which frees the
 * place in the manager's table.
 */
#include "core/datachannel/custom_data_channel_impl.h"

#include "core/datachannel/data_channel_mgr.h"
#include "core/datachannel/message_builder.h"
#include "logger/log_utils.h"
#include "utils/json_reader.h"
#include "utils/string_util.h"

namespace velksdk {
namespace {

const char* StateName(rtc::DataChannelState state) {
  switch (state) {
    case rtc::DataChannelState::kConnecting: return "kConnecting";
    case rtc::DataChannelState::kOpen: return "kOpen";
    case rtc::DataChannelState::kClosing: return "kClosing";
    case rtc::DataChannelState::kClosed: return "kClosed";
  }
  // Reached by a value outside the four cases, since the switch has no default.
  return "Unknown";
}

// The answer's "code": 0 when absent; false when the answer is not an object
// or its code is no integer (the cloud side sends an integer).
bool ReadCode(const std::string& response, int64_t* code) {
  Json::Value value;
  if (!JsonReader::Parse(response, &value) || !value.isObject()) return false;
  if (!value.isMember("code")) {
    *code = 0;
    return true;
  }
  const Json::Value& member = value["code"];
  // A real with a whole value such as 0.0 passes both tests, while the string "0" and an explicit
  // null do not. So {"code":null} is a failure, though {} counts as code 0.
  if (!member.isIntegral() || !member.isInt64()) return false;
  *code = member.asInt64();
  return true;
}

}  // namespace

// The label is the prefix followed by the port: "cs_" and 8080 give "cs_8080". The same port is
// later the key in the manager's table.
CustomDataChannelImpl::CustomDataChannelImpl(const std::string& prefix, int port,
                                             std::weak_ptr<CustomDataChannel::Observer> observer,
                                             std::weak_ptr<DataChannelMgr> manager,
                                             std::weak_ptr<IDataChannelHost> client,
                                             const std::string& sessionId)
    : CustomDataChannelImpl(prefix + std::to_string(port), port, false, std::move(observer),
                            std::move(manager), std::move(client), sessionId) {}

// Port 0 is what this channel's observer receives in its callbacks; the labeled flag, not the
// port, decides which table and which opening path apply.
CustomDataChannelImpl::CustomDataChannelImpl(const std::string& label,
                                             std::weak_ptr<CustomDataChannel::Observer> observer,
                                             std::weak_ptr<DataChannelMgr> manager,
                                             std::weak_ptr<IDataChannelHost> client,
                                             const std::string& sessionId)
    : CustomDataChannelImpl(label, 0, true, std::move(observer), std::move(manager),
                            std::move(client), sessionId) {}

// Both public constructors end here. Port, label and flag are const because Release uses them to
// find the table entry again.
CustomDataChannelImpl::CustomDataChannelImpl(const std::string& label, int port, bool labeled,
                                             std::weak_ptr<CustomDataChannel::Observer> observer,
                                             std::weak_ptr<DataChannelMgr> manager,
                                             std::weak_ptr<IDataChannelHost> client,
                                             const std::string& sessionId)
    : SessionComponentBase("CustomDataChannelImpl", sessionId),
      manager_(std::move(manager)),
      client_(std::move(client)),
      observer_(std::move(observer)),
      port_(port),
      label_(label),
      labeled_(labeled) {}

CustomDataChannelImpl::~CustomDataChannelImpl() = default;

bool CustomDataChannelImpl::Send(const uint8_t* data, size_t size) {
  auto manager = manager_.lock();
  if (!manager) {
    LogUtils::w(log_tag_, "label = " + label_ + " send failed! datachannel_mgr is nullptr");
    return false;
  }
  LogUtils::t(log_tag_, "label = " + label_ + " data(hex): " +
                            StringUtil::ToHexString(data, size, kMaxHexBytes));
  // Whether the channel is open is not checked here; the result is the host's own, handed back by
  // the manager.
  return manager->SendBinaryToChannel(label_, data, size);
}

void CustomDataChannelImpl::Close() {
  auto client = client_.lock();
  if (!client) {
    LogUtils::w(log_tag_, "label = " + label_ + " close failed! PeerConnectionClient is nullptr");
  } else {
    // The table unregisters this observer first: closing this way reports nothing.
    client->CloseDataChannel(label_);
  }
  // Runs even when the client is gone, so the table entry is freed in either case. This may drop
  // the table's reference, so the caller must hold its own during the call. After CloseAllChannels
  // the entry is already out of the table and nothing happens.
  Release();
}

void CustomDataChannelImpl::Release() {
  // A closed channel gives its port (or label) back.
  if (auto manager = manager_.lock()) manager->ReleaseCustomChannel(port_, label_, labeled_);
}

// The observer belongs to the application and may have gone at any time; then goneWarning is
// logged in place of the callback.
void CustomDataChannelImpl::ReportError(VelkErrorCode code, const std::string& message,
                                        const char* goneWarning) {
  if (auto observer = observer_.lock()) {
    observer->OnError(port_, code, message);
  } else {
    LogUtils::w(log_tag_, goneWarning);
  }
}

void CustomDataChannelImpl::onStateChange() {
  auto client = client_.lock();
  if (!client) {
    LogUtils::w(log_tag_,
                "onStateChange(): create custom datachannel failed, PeerConnectionClient is nullptr!");
    return;
  }
  // The callback carries no state, so the current one is asked for by label. Connecting and
  // closing are logged and lead to nothing else.
  const rtc::DataChannelState state = client->GetDataChannelState(label_);
  LogUtils::i(log_tag_, "DataChannel label=" + label_ + ", state = " + StateName(state));
  if (state == rtc::DataChannelState::kClosed) {
    // The table may hold the last reference; this call finishes first.
    std::shared_ptr<CustomDataChannelImpl> self = weak_from_this().lock();
    client->CloseDataChannel(label_);  // no callback reaches it any more
    // Comes before the error report, so the table entry is already free when OnError runs and the
    // observer can ask for the same port again from there.
    Release();
    ReportError(kVelkErrorChannelClosed, "CustomDataChannel is closed.",
                "onStateChange() failed, CustomDataChannel::Observer is nullptr!");
  } else if (state == rtc::DataChannelState::kOpen && !labeled_) {
    // WebRTC being open is half the way for a port channel: the cloud side must still confirm the
    // port, so OnConnected waits for OnResponse.
    RequestWebRTCToCloudAppConnection();
  } else if (state == rtc::DataChannelState::kOpen) {
    LogUtils::i(log_tag_, "labeled channel opened, label = " + label_);
    if (auto observer = observer_.lock()) {
      observer->OnConnected(0);
    } else {
      LogUtils::w(log_tag_, "onStateChange() labeled channel, CustomDataChannel::Observer is nullptr!");
    }
  }
}

void CustomDataChannelImpl::RequestWebRTCToCloudAppConnection() {
  LogUtils::t(log_tag_, "label = " + label_ + " requestWebRTCToCloudAppConnection");
  auto manager = manager_.lock();
  // The pending request takes a shared callback, which a plain this could not provide. lock()
  // yields null, where shared_from_this() would throw, if no shared pointer owns the object.
  std::shared_ptr<CustomDataChannelImpl> self = weak_from_this().lock();
  if (!manager || !self) return;
  // An unsent request ends in the timeout.
  manager->SendAckMessageWithCallback(MessageBuilder::BuildCreateUdpTrans(label_, port_), self, 1, {});
}

void CustomDataChannelImpl::OnResponse(const std::string& request, const std::string& response) {
  LogUtils::d(log_tag_, "port = " + std::to_string(port_) + ", request = " + request +
                            ", response = " + response);
  // Locked once for the whole answer, so the observer cannot disappear between the checks and the
  // call.
  auto observer = observer_.lock();
  if (!observer) {
    LogUtils::w(log_tag_,
                "OnResponse() create custom datachannel failed, CustomDataChannel::Observer is nullptr!");
    return;
  }
  int64_t code = 0;
  // An unreadable answer and a refusal share the code 102001; the message text tells them apart.
  if (!ReadCode(response, &code)) {
    LogUtils::e(log_tag_, "requestWebRTCToCloudAppConnection() onResponse() fromJson fail, response:" +
                              response);
    observer->OnError(port_, kVelkErrorSendFailed,
                      "create custom datachannel failed, server response parse fail");
    return;
  }
  // For example, {"code":5} gives OnError with "server code=5", while {"code":0} or {} falls
  // through to OnConnected. A refusal does not close the channel: it keeps its port until Close or
  // a closed state releases it.
  if (code != 0) {
    LogUtils::e(log_tag_, "requestWebRTCToCloudAppConnection() onResponse() resp.code=" +
                              std::to_string(code) + " response:" + response);
    observer->OnError(port_, kVelkErrorSendFailed,
                      "create custom datachannel failed, server code=" + std::to_string(code));
    return;
  }
  LogUtils::i(log_tag_, "requestWebRTCToCloudAppConnection() onResponse() success. port=" +
                            std::to_string(port_));
  observer->OnConnected(port_);
}

// Reports with the same code as a refused request, and likewise leaves the channel and its table
// entry in place.
void CustomDataChannelImpl::OnTimeout(const std::string& request) {
  LogUtils::w(log_tag_, "connect CustomDataChannel port=" + std::to_string(port_) +
                            " timeout, request: " + request);
  ReportError(kVelkErrorSendFailed, "create CustomDataChannel timeout.",
              "OnTimeout() create custom datachannel failed, CustomDataChannel::Observer is nullptr!");
}

void CustomDataChannelImpl::onMessage(const rtc::DataBuffer& buffer) {
  // The pointer refers to the buffer's own storage and no copy is made here, so an observer that
  // needs the bytes after OnMessage returns must copy them.
  const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data.data());
  LogUtils::d(log_tag_, "Datachannel label = " + label_ + " onMessage(hex): " +
                            StringUtil::ToHexString(bytes, buffer.data.size(), kMaxHexBytes));
  if (auto observer = observer_.lock()) {
    // The buffer's binary flag is not looked at: text and binary messages both arrive as bytes. A
    // labeled channel passes port 0.
    observer->OnMessage(port_, bytes, buffer.data.size());
  } else {
    LogUtils::w(log_tag_, "OnMessage() failed, CustomDataChannel::Observer is nullptr!");
  }
}

}  // namespace velksdk
