#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "core/connection/session_component_base.h"
#include "core/datachannel/send_callback.h"
#include "core/datachannel/send_callback_manager.h"

namespace velksdk {

// The acknowledged-message side of the data-channel manager: wraps messages in
// the {"seq","data","user_list"} envelope, sends them on "ack" and matches the answers.
class AckMessageSender : public SessionComponentBase {
 public:
  static constexpr int64_t kFirstSeq = 10000;
  using ChannelSend = std::function<bool(const std::string& label, const std::string& text)>;
  using InputDelaySink = std::function<void(int64_t delayMs)>;

  AckMessageSender(const std::string& sessionId, std::shared_ptr<SendCallbackManager> callbacks,
                   ChannelSend send, InputDelaySink inputDelay);

  bool SendAckMessage(const std::string& msg);
  bool SendAckMessage(const std::string& msg, const std::vector<std::string>& userList);
  bool SendAckMessageWithCallback(const std::string& msg, std::shared_ptr<SendCallback> callback,
                                  int expectedCount, const std::vector<std::string>& userList);
  // True when the answer belonged to a pending message and was consumed.
  bool ProcessSendCallback(int64_t seq, const std::string& instanceId, const Json::Value& data);

 private:
  std::atomic<int64_t> next_seq_{kFirstSeq};
  std::shared_ptr<SendCallbackManager> callbacks_;
  std::shared_ptr<DefaultSendCallback> default_callback_;
  ChannelSend send_;
  InputDelaySink input_delay_;
};

}  // namespace velksdk
