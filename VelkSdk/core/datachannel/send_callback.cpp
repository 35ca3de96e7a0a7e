/*
 * Provides default handling for the outcome of a sent request. The base accepts partial answers
 * silently, while DefaultSendCallback logs progress, the final response and a timeout. Request and
 * response texts pass through Loggable before they reach the log.
 */
#include "core/datachannel/send_callback.h"

#include "logger/log_utils.h"

namespace velksdk {

namespace {

// Searches the raw text without parsing it, so it also works on broken JSON. It withholds more
// than a member search would: {"msg": "tokenize"} is reduced to its size.
std::string Loggable(const std::string& text) {
  return text.find("token") != std::string::npos || text.find("metric_sig_key") != std::string::npos
             ? "<withheld, " + std::to_string(text.size()) + " bytes>"
             : text;
}

}  // namespace

bool SendCallback::OnPartialResponse(const std::string&, const std::string&, const std::string&,
                                     int, int) {
  return true;
}

DefaultSendCallback::DefaultSendCallback(const std::string& sessionId)
    : SessionComponentBase("DefaultSendCallback", sessionId) {}

// Progress is logged as received over expected, such as 2/5; no message text is logged.
bool DefaultSendCallback::OnPartialResponse(const std::string&, const std::string&,
                                            const std::string& instanceId, int received,
                                            int expected) {
  LogUtils::t(log_tag_, "OnPartialResponse - instance_id: " + instanceId + ", progress: " +
                            std::to_string(received) + "/" + std::to_string(expected));
  return true;
}

void DefaultSendCallback::OnResponse(const std::string& request, const std::string& response) {
  LogUtils::t(log_tag_,
              "OnResponse - request: " + Loggable(request) + ", response: " + Loggable(response));
}

void DefaultSendCallback::OnTimeout(const std::string& request) {
  LogUtils::w(log_tag_, "OnTimeout - request timed out, request: " + Loggable(request));
}

}  // namespace velksdk
