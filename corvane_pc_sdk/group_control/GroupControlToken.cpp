// The peer-to-peer step of a start: the group token and the signalling socket.
#include "corvane/GroupControl.h"

#include "core/engine/ConfigUtil.h"
#include "core/engine/Log.h"
#include "group_control/GroupSignalling.h"
#include "group_control/GroupThread.h"
#include "group_control/GroupToken.h"

namespace corvane {

// On the group thread. The request blocks the token thread for up to its
// time-out, never the group thread: every phone's input asks the group
// thread whether the sync runs. The reply comes back to the group thread and
// counts only for the start that asked.
void GroupControl::requestGroupToken() {
  const std::string url = ConfigUtil::instance()->getSdkHost() + group_token::kPath;
  const std::string body = group_token::body(config_);
  debug("url {}", url);
  debug("body {}", body);
  const uint64_t request = ++tokenRequest_;
  tokenThread_->post([this, url, body, headers = group_token::headers(config_), request] {
    auto reply = std::make_shared<std::string>();
    const int code = post_(url, headers, body, *reply);
    post([this, request, code, reply] { applyGroupToken(request, code, *reply); });
  });
}

void GroupControl::applyGroupToken(uint64_t request, int code, const std::string& reply) {
  if (request != tokenRequest_ || !active_.load()) {
    info("GroupControl group token reply ignored: the sync it was asked for has ended");
    return;
  }
  group_token::Reply parsed;
  if (code != 0) return groupTokenFailed("transfer failed");
  if (!group_token::parseReply(reply, parsed)) return groupTokenFailed("reply refused or unreadable");
  streamType = parsed.streamType;
  switch (parsed.streamType) {
    case 3:
      setStreamTypeOnThread(3);
      break;
    case 2: {
      std::string socketUrl;
      if (!group_token::signallingUrl(parsed.signalServer, parsed.roomToken, config_.podIdList, socketUrl))
        return groupTokenFailed("signalling address unusable");
      setStreamTypeOnThread(2);
      signalSocket_ = std::make_unique<GroupSignalling>(socketUrl, [this](Websocket::Task task) { post(std::move(task)); });
      break;
    }
    case 1:
      setStreamTypeOnThread(1);
      createAndJoinRoomOnThread(parsed.appId, parsed.roomCode, parsed.roomToken, config_.userId, {}, nullptr);
      break;
    default:
      break;
  }
}

// A group nobody can reach is not left shown as running: the sync ends and
// the program hears of it through the state callback.
void GroupControl::groupTokenFailed(const char* reason) {
  error("GroupControl group token request failed: {}; event sync stopped", reason);
  {
    std::lock_guard<std::mutex> lock(masterMutex_);
    masterPad_.clear();
  }
  active_ = false;
  paused_ = false;
  selectedPods_.clear();
  if (stateCallback_) stateCallback_();
}

}  // namespace corvane
