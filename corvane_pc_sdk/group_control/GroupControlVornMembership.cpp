// Vorn group membership: the SDK service admits followers to the master's
// group and releases them, in chunks of 20 pads, with retries and splits.
#include <json/json.h>

#include <algorithm>

#include "core/engine/ConfigUtil.h"
#include "core/engine/JsonRead.h"
#include "core/engine/Log.h"
#include "core/engine/utils.h"
#include "core/http/AsyncCurlClient.h"
#include "corvane/GroupControl.h"
#include "group_control/GroupThread.h"

namespace corvane {
namespace {

constexpr size_t kChunkPads = 20;
constexpr int kNotVornMembers = 120013;

const char* verb(bool join) { return join ? "join" : "leave"; }

// Gives -1 for a failed transfer or a body that is not a JSON object, and 0 for an object without
// an integer code. Neither equals 200, so the caller treats both as a rejection.
int replyCode(bool ok, const std::string& body) {
  if (!ok) return -1;
  Json::Value reply;
  if (!parseJson(body, reply)) return -1;
  if (!reply.isObject()) return -1;
  const Json::Value& code = reply["code"];
  return code.isInt() ? code.asInt() : 0;
}

}  // namespace

// Joins are sent only for the current master of an active sync. Leaves skip that check, because
// they usually concern a master that has just been replaced or cleared.
void GroupControl::requestVornGroupMembership(const std::string& master, std::vector<std::string> pads, bool join) {
  if (join && (!active_.load() || master != currentMaster())) return;
  if (config_.token.empty() || master.empty() || pads.empty()) {
    warn("GroupControl group membership skipped: join={} master={} slaves={} tokenEmpty={}", join, master,
         pads.size(), config_.token.empty());
    return;
  }
  // Callers may pass lists that contain the master; it cannot be its own follower, so it is taken
  // out before the chunks are counted.
  pads.erase(std::remove(pads.begin(), pads.end(), master), pads.end());
  if (pads.empty()) {
    warn("GroupControl group membership skipped: only master in list master={}", master);
    return;
  }
  // Rounds up: 45 pads give (45 + 19) / 20 = 3 chunks, of 20, 20 and 5 pads.
  const size_t chunks = (pads.size() + kChunkPads - 1) / kChunkPads;
  info("GroupControl group {} master={} slaves={} chunks={}", verb(join), master, pads.size(), chunks);
  for (size_t at = 0; at < pads.size(); at += kChunkPads) {
    const auto end = pads.begin() + static_cast<std::ptrdiff_t>(std::min(pads.size(), at + kChunkPads));
    postVornGroupChunk(master, std::vector<std::string>(pads.begin() + static_cast<std::ptrdiff_t>(at), end), join,
                       0);
  }
}

void GroupControl::postVornGroupChunk(const std::string& master, std::vector<std::string> chunk, bool join,
                                      int attempt) {
  const std::string url =
      ConfigUtil::instance()->getSdkHost() + "/rtc/open/room/vorn/group/" + (join ? "join" : "leave");
  Json::Value body(Json::objectValue);
  body["masterPadCode"] = master;
  Json::Value slaves(Json::arrayValue);
  for (const auto& pad : chunk) slaves.append(pad);
  body["slavePadCodes"] = slaves;
  body["uuid"] = config_.uuid;
  const std::string text = utils::toJsonString(body);
  info("GroupControl group {} master={} slaves={} attempt={} url={} body={}", verb(join), master, chunk.size(),
       attempt, url, text);
  // Captured when the request goes out, so a rejected join can later tell whether the master was
  // switched or the sync left while the reply was pending.
  const uint64_t generation = vornGeneration_;
  const std::vector<std::string> headers{"Content-Type: application/json; charset=utf-8", "token:" + config_.token};
  AsyncCurlClient::instance()->post(
      url, headers, text,
      [this, master, chunk, join, attempt, generation](bool ok, unsigned int result, const std::string& reply) {
        vornChunkReply(master, chunk, join, attempt, generation, ok, result, reply);
      },
      lifecycleToken_, groupThread_.get());
}

// Sorts the reply into three cases: accepted, refused because of pads that are not Vorn members,
// or failed in another way. Only the last case is bound by the attempt limit.
void GroupControl::vornChunkReply(const std::string& master, std::vector<std::string> chunk, bool join, int attempt,
                                  uint64_t generation, bool ok, unsigned int result, const std::string& body) {
  const int code = replyCode(ok, body);
  if (code == 200) {
    info("GroupControl group {} accepted master={} slaves={} resp={}", verb(join), master, chunk.size(),
         body.substr(0, 2400));
    return;
  }
  error("GroupControl group {} rejected master={} slaves={} attempt={} ret={} code={} resp={}", verb(join), master,
        chunk.size(), attempt, ok ? 0u : result, code, body.substr(0, 400));
  if (code == kNotVornMembers) {
    // One unsuitable pad has the whole chunk refused, so the chunk is halved until that pad stands
    // alone and is left out with a warning. The others get in through their own halves.
    if (join && chunk.size() >= 2) {
      resendVornGroupChunk(master, std::move(chunk), join, attempt, generation, true);
    } else {
      warn("GroupControl group join excluded non-VORN slave master={} pad={}", master,
           chunk.empty() ? "" : chunk.front());
    }
    return;
  }
  // Attempts 0 and 1 are followed by another; a failure at attempt 2 is final for this chunk.
  if (attempt > 1) return;
  resendVornGroupChunk(master, std::move(chunk), join, attempt, generation, false);
}

// A split goes out at once, a retry after 500 ms; both pass the timer thread.
void GroupControl::resendVornGroupChunk(const std::string& master, std::vector<std::string> chunk, bool join,
                                        int attempt, uint64_t generation, bool split) {
  postAfter(split ? 0 : 500, [this, master, chunk, join, attempt, generation, split]() mutable {
    // The wait may have outlasted the request, so a join is checked again and pads removed
    // meanwhile are filtered out. A leave goes ahead unchecked, since it must reach the service
    // even after the master has changed.
    if (join) {
      if (!active_.load() || master != currentMaster() || vornGeneration_ != generation) return;
      chunk.erase(std::remove_if(chunk.begin(), chunk.end(),
                                 [this](const std::string& pad) { return vornRemovedFollowers_.count(pad) > 0; }),
                  chunk.end());
    }
    if (chunk.empty()) return;
    // Five pads become two and three, with the attempt number unchanged, so splitting does not use
    // up retries. If the filter left a single pad, it is sent below as an ordinary next attempt.
    if (split && chunk.size() >= 2) {
      const auto half = chunk.begin() + static_cast<std::ptrdiff_t>(chunk.size() / 2);
      postVornGroupChunk(master, std::vector<std::string>(chunk.begin(), half), join, attempt);
      postVornGroupChunk(master, std::vector<std::string>(half, chunk.end()), join, attempt);
      return;
    }
    postVornGroupChunk(master, std::move(chunk), join, attempt + 1);
  });
}

}  // namespace corvane
