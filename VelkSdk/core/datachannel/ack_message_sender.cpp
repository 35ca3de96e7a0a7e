/*
 * Sends JSON messages on the "ack" channel inside an envelope with a sequence number, and matches
 * replies to callbacks by that number. Both SendAckMessage() forms end in
 * SendAckMessageWithCallback(), which registers the callback and then sends. ProcessSendCallback()
 * later gives a reply to the same callback manager and passes the measured delay on.
 */
#include "core/datachannel/ack_message_sender.h"

#include "logger/log_utils.h"
#include "utils/json_reader.h"
#include "utils/string_util.h"

namespace velksdk {

AckMessageSender::AckMessageSender(const std::string& sessionId,
                                   std::shared_ptr<SendCallbackManager> callbacks,
                                   ChannelSend send, InputDelaySink inputDelay)
    : SessionComponentBase("DataChannelMgr", sessionId),
      callbacks_(std::move(callbacks)),
      default_callback_(std::make_shared<DefaultSendCallback>(sessionId)),
      send_(std::move(send)),
      input_delay_(std::move(inputDelay)) {}

bool AckMessageSender::SendAckMessage(const std::string& msg) {
  return SendAckMessageWithCallback(msg, default_callback_, 1, {});
}

bool AckMessageSender::SendAckMessage(const std::string& msg,
                                      const std::vector<std::string>& userList) {
  // An empty list still expects one reply and sends no "user_list"; three ids expect three
  // replies.
  const int expected = userList.empty() ? 1 : static_cast<int>(userList.size());
  return SendAckMessageWithCallback(msg, default_callback_, expected, userList);
}

bool AckMessageSender::SendAckMessageWithCallback(const std::string& msg,
                                                  std::shared_ptr<SendCallback> callback,
                                                  int expectedCount,
                                                  const std::vector<std::string>& userList) {
  // Parsing comes first, so malformed text uses up no sequence number and registers nothing.
  Json::Value data;
  if (!JsonReader::Parse(msg, &data)) {
    // The text may be a paste or a token-bearing message: size only.
    LogUtils::e(log_tag_, "SendAckMessageWithCallback - failed to parse JSON: " +
                              std::to_string(msg.size()) + " bytes");
    return false;
  }
  // fetch_add returns the old value in one atomic step, so concurrent senders get different
  // numbers.
  const int64_t seq = next_seq_.fetch_add(1);
  // The manager's keys are int. ProcessSendCallback() narrows the echoed number in the same way,
  // so the two sides match.
  const int key = static_cast<int>(seq);
  // Registered before sending, because a reply could arrive before send_ returns and would then
  // find no callback. A null callback sends the message untracked.
  if (callback && callbacks_) {
    callbacks_->AddCallback(key, data, callback, expectedCount);
    LogUtils::t(log_tag_, "Registered callback for seq: " + std::to_string(seq) +
                              ", expected_count: " + std::to_string(expectedCount));
  }
  Json::Value envelope(Json::objectValue);
  envelope["seq"] = Json::Int64(seq);
  envelope["data"] = data;
  if (!userList.empty()) {
    Json::Value users(Json::arrayValue);
    for (const auto& id : userList) users.append(id);
    envelope["user_list"] = users;
    LogUtils::t(log_tag_, "Added instanceIds array to message with " +
                              std::to_string(userList.size()) + " instances");
  }
  // An empty send_ counts as a failed send.
  const bool sent = send_ && send_("ack", StringUtil::ToJsonString(envelope));
  if (!sent && callback && callbacks_) {
    // The caller has its answer (false); a timeout later would report it twice.
    callbacks_->RemoveCallback(key);
  }
  return sent;
}

bool AckMessageSender::ProcessSendCallback(int64_t seq, const std::string& instanceId,
                                           const Json::Value& data) {
  LogUtils::t(log_tag_, "ProcessSendCallback - seq: " + std::to_string(seq) +
                            ", instance_id: " + instanceId);
  if (!callbacks_) return false;
  const auto [handled, delay] = callbacks_->ProcessResponse(static_cast<int>(seq), instanceId,
                                                            StringUtil::ToJsonString(data));
  // The delay is forwarded only for a reply the manager accepted, so unmatched replies do not
  // affect the input delay figures.
  if (handled) {
    if (input_delay_) input_delay_(delay);
    LogUtils::t(log_tag_, "ProcessSendCallback - delay: " + std::to_string(delay) + "ms");
  }
  return handled;
}

}  // namespace velksdk
