// The token rounds of the Vorn batch: one round per start, its pads asked in
// requests of at most 128, each reply checked whole and then settled pad by
// pad into the start queue (or the failed list).
#include "batch/vorn/BatchControlSessionVornImpl.h"
#include "batch/vorn/VornBatchTokens.h"
#include "client/ClientTime.h"
#include "core/engine/JsonRead.h"
#include "core/engine/Log.h"
#include "core/http/AsyncCurlClient.h"
#include "group_control/VornGroupControl.h"
#include "rtc/TaskThread.h"

#include <memory>
#include <unordered_map>

namespace corvane {

namespace {

// Lifts prefetched pads behind ordinary ones in the start queue: index 3 becomes 1000003. This
// holds while an ordinary round has fewer pads than this.
constexpr int kPrefetchOrder = 1'000'000;

std::string joined(const std::vector<std::string>& pads) {
  std::string out;
  for (const auto& pad : pads) out += (out.empty() ? "" : ",") + pad;
  return out;
}

}  // namespace

// Opens a round and settles at once the pads that need no request. Each pad in the round has to be
// settled exactly once, because the final result is sent when remaining reaches zero.
void BatchControlSessionVornImpl::reqBatchStart(const BatchPhoneConfig& config) {
  auto round = std::make_shared<StartRound>();
  // A pad named twice is asked for once: a reply cannot answer it twice.
  for (const auto& pad : config.podIdList)
    if (round->index.emplace(pad, int(round->pads.size())).second) round->pads.push_back(pad);
  // Counts distinct pads: a list of A, B, A gives two pads, with A at index 0 and B at index 1.
  round->remaining = int(round->pads.size());
  round->requestId = config.requestId;
  deps_.setExpectedLegs(round->pads.size());
  // With nothing to settle, onPadTokenSettled would not run, so the empty result is published
  // directly.
  if (round->pads.empty()) {
    publishReadyPads({}, config.requestId);
    return;
  }
  std::vector<std::string> need;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& pad : round->pads) {
      auto leg = legs_.find(pad);
      // The pad may have been stopped since its leg was made, or its leg may have failed to build.
      // Skipped pads are reported neither as ready nor as failed.
      if (leg == legs_.end() || bannedPads_.count(pad) || leg->second->banned())
        round->skipped.insert(pad);
      else
        need.push_back(pad);
    }
  }
  round->singleReissue = need.size() == 1 && need.front() == config.singlePreviewReissuePad;
  for (size_t i = 0; i < round->skipped.size(); ++i) onPadTokenSettled(round);
  for (const auto& chunk : vorn_batch::chunks(need)) reqBatchApply(config, chunk, round);
}

void BatchControlSessionVornImpl::reqBatchApply(const BatchPhoneConfig& config, const std::vector<std::string>& pads,
                                                const std::shared_ptr<StartRound>& round) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Remembers which leg each pad had when asked, so a reply can be matched to that leg and not
    // to a later one. The pointers are weak, so a pending request does not keep a stopped leg
    // alive.
    for (const auto& pad : pads) {
      auto leg = legs_.find(pad);
      if (leg != legs_.end()) round->legAtRequest[pad] = leg->second;
    }
  }
  const std::string url = deps_.sdkHost() + vorn_batch::kTokenPath;
  info("BatchControlSessionVornImpl batch applyToken: {} pads attempt={}", pads.size(), 0);
  // Read before the request leaves, so it is a lower bound for when the credentials were signed.
  const int64_t sent = deps_.time->wallMs();
  auto done = [this, config, pads, round, sent](bool ok, unsigned code, const std::string& body) {
    onBatchReply(config, pads, round, sent, ok, code, body);
  };
  const long long id = deps_.http->post(url, vorn_batch::requestHeaders(config.token),
                                        vorn_batch::requestBody(config, pads), std::move(done), lifecycleToken_,
                                        thread_.get());
  // An id below 1 is taken as a request that did not start. Its pads are settled here, or the
  // round would stay open.
  if (id < 1) settleBatchFailure(pads, "request-not-started", round);
}

// True only if the pad still has the very leg it had when the request went out. A stopped,
// replaced or already destroyed leg gives false.
bool BatchControlSessionVornImpl::legStillCurrent(const StartRound& round, const std::string& pad) {
  auto asked = round.legAtRequest.find(pad);
  auto live = legs_.find(pad);
  if (asked == round.legAtRequest.end() || live == legs_.end()) return false;
  auto leg = asked->second.lock();
  return leg && leg == live->second;
}

// Rejects the reply as a whole if the transfer, the JSON or the membership is wrong, and otherwise
// settles it item by item. Each path through the loop must call onPadTokenSettled once, or the
// round ends too early or not at all.
void BatchControlSessionVornImpl::onBatchReply(const BatchPhoneConfig& config, const std::vector<std::string>& pads,
                                               const std::shared_ptr<StartRound>& round, int64_t sentMs, bool ok,
                                               unsigned code, const std::string& body) {
  const int64_t received = deps_.time->wallMs();
  if (!ok || body.empty()) {
    error("BatchControlSessionVornImpl batch applyToken http failed ret={} pads={} bytes={}", code, pads.size(),
          body.size());
    // A successful transfer with an empty body is reported as "http:0".
    settleBatchFailure(pads, "http:" + std::to_string(ok ? 0 : code), round);
    return;
  }
  Json::Value reply;
  if (!parseJson(body, reply)) {
    error("BatchControlSessionVornImpl batch applyToken invalid JSON bytes={}", body.size());
    settleBatchFailure(pads, "resp-parse", round);
    return;
  }
  std::vector<vorn_batch::Item> items;
  int envelopeCode = 0;
  if (!vorn_batch::validateReply(reply, pads, items, envelopeCode)) {
    // Kept for the observer, which receives round->code with the failed pads; without such a code
    // it stays at -1.
    if (envelopeCode != 0) round->code = envelopeCode;
    error("BatchControlSessionVornImpl invalid batch membership/format pads={}", pads.size());
    settleBatchFailure(pads, "resp-format", round);
    return;
  }
  std::vector<std::string> ready;
  for (const auto& item : items) {
    const std::string& pad = item.padCode;
    bool current = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      current = legStillCurrent(*round, pad);
    }
    // Settled outside the lock: the round's last pad publishes the ready ones, which takes it.
    if (!current) {
      round->skipped.insert(pad);
      onPadTokenSettled(round);
      continue;
    }
    if (!item.ok) {
      ++round->failedCount;
      round->failedPads.push_back(pad);
      if (item.errorCode == vorn_batch::kTokenExpiredCode) round->code = vorn_batch::kTokenExpiredCode;
      error("BatchControlSessionVornImpl batch pad={} failed errorCode={} errorMsg={}", pad, item.errorCode,
            item.errorMsg);
      onPadTokenSettled(round);
      continue;
    }
    debug("BatchControlSessionVornImpl batch result pad={} streamType={} accessInfoLen={} roomCode={}", pad,
          item.streamType, item.accessInfo.size(), item.roomCode);
    // An item marked ok still fails here if it is for another stream type or has no access
    // information, since this session could not start a leg with it.
    if (item.streamType != 4 || item.accessInfo.empty()) {
      ++round->failedCount;
      round->failedPads.push_back(pad);
      error("BatchControlSessionVornImpl batch pad={} NOT handled as vorn: streamType={} accessInfoEmpty={}", pad,
            item.streamType, item.accessInfo.empty());
      onPadTokenSettled(round);
      continue;
    }
    ++round->vornCount;
    bool queued = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Checked again because the lock was released in between and a caller may have stopped the
      // pad. Without this, legs_[pad] would insert a null leg and then call through it.
      if (!legStillCurrent(*round, pad)) {
        round->skipped.insert(pad);
      } else {
        // The wall clock can be set back during the request: sent at 5000 and received at 4900
        // gives 5000 to 5000, not a reversed interval.
        legs_[pad]->setPreviewSigningTimes(sentMs, std::max(received, sentMs), round->singleReissue);
        // Filled by position, and the first five fields are all strings, so a change of their
        // order in PendingStart would compile and mix up the credentials.
        PendingStart start{item.appId, item.roomCode, item.roomToken, item.accessInfo, config.token, 0};
        // For index 5 the order is 5, or 1000005 when prefetching. A visible backfill gets -1
        // whatever its index and goes ahead of both.
        start.order = config.visibleBackfill ? -1 : round->index[pad] + (config.prefetch ? kPrefetchOrder : 0);
        pendingStarts_[pad] = std::move(start);
        accessInfo_[pad] = item.accessInfo;
        queued = true;
      }
    }
    if (queued) {
      // Needs the mutex, so it is called after the block above. The pump runs on this same thread
      // and so starts after the loop, when the whole reply is queued and can be put in order.
      schedulePump(true);
      ready.push_back(pad);
    }
    onPadTokenSettled(round);
  }
  // Hands over this reply's pads without waiting for the other requests. With 200 pads in requests
  // of 128 and 72, the first reply leaves 72 open and publishes now. The last reply leaves 0, and
  // the closing publication has already named all the ready pads again.
  if (round->remaining > 0 && !ready.empty()) publishReadyPads(ready, round->requestId);
}

void BatchControlSessionVornImpl::settleBatchFailure(const std::vector<std::string>& pads, const std::string& reason,
                                                     const std::shared_ptr<StartRound>& round) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& pad : pads) {
      // A pad whose leg has changed is skipped, not failed, because failed pads are stopped when
      // the round closes and that would hit the newer leg.
      if (legStillCurrent(*round, pad)) {
        ++round->failedCount;
        round->failedPads.push_back(pad);
      } else {
        round->skipped.insert(pad);
      }
    }
  }
  error("BatchControlSessionVornImpl batch applyToken failed pads={} reason={}", pads.size(), reason);
  for (size_t i = 0; i < pads.size(); ++i) onPadTokenSettled(round);
}

// Counts one pad off and closes the round at zero. Ready pads are published first, then failed
// ones are stopped and reported. Must be called without mutex_, since publishing and stopping both
// lock it.
void BatchControlSessionVornImpl::onPadTokenSettled(const std::shared_ptr<StartRound>& round) {
  if (round->remaining <= 0) return;
  if (--round->remaining > 0) return;
  info("BatchControlSessionVornImpl round done: vorn={} failed={}", round->vornCount, round->failedCount);
  if (!round->failedPads.empty())
    error("BatchControlSessionVornImpl applyToken failed pads: {}", joined(round->failedPads));
  std::set<std::string> failed(round->failedPads.begin(), round->failedPads.end());
  std::vector<std::string> ready;
  for (const auto& pad : round->pads)
    if (!failed.count(pad) && !round->skipped.count(pad)) ready.push_back(pad);
  if (!ready.empty()) publishReadyPads(ready, round->requestId);
  if (round->failedPads.empty()) return;
  // Failed pads are stopped whether or not anybody listens: a leg without
  // credentials would otherwise wait for ever.
  std::vector<std::string> failedPads;
  failedPads.swap(round->failedPads);
  stop(failedPads);
  if (observer_)
    observer_->onBatchPodStartResult(round->requestId, round->code, vorn_batch::kPadsFailedMessage, failedPads);
}

// Every leg with credentials is handed over, not only the new ones: access
// information renewed since the last publication reaches the group this way.
void BatchControlSessionVornImpl::publishReadyPads(const std::vector<std::string>& pads, uint64_t requestId) {
  if (standalone_) deps_.setGroupStreamType(4);
  std::unordered_map<std::string, VornGroupControl::Member> members;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only pairs of a live leg and its access information are collected. The lock is released
    // before the group and the observer are called, so an observer may call back into the session.
    for (const auto& [pad, leg] : legs_) {
      auto access = accessInfo_.find(pad);
      if (access == accessInfo_.end() || access->second.empty()) continue;
      members[pad] = VornGroupControl::Member{leg->rtcClient(), access->second};
    }
  }
  group_->setMembers(members);
  if (observer_) observer_->onBatchPodStartResult(requestId, 0, std::string(), pads);
}

// Rebuilds one pad as a round of its own, with the settings and request id of the latest start. If
// the pad was stopped meanwhile, no leg is made and nothing is sent.
void BatchControlSessionVornImpl::reqPadStart(const std::string& pad) {
  ensureVornClient(pad);
  BatchPhoneConfig config;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!legs_.count(pad)) return;
    config = config_;
  }
  auto round = std::make_shared<StartRound>();
  round->pads = {pad};
  round->index[pad] = 0;
  round->remaining = 1;
  round->requestId = config.requestId;
  round->singleReissue = true;
  // Changes only the local copy: the rebuilt leg gets order -1 and passes the pads already waiting
  // in the queue.
  config.visibleBackfill = true;
  reqBatchApply(config, {pad}, round);
}

}  // namespace corvane
