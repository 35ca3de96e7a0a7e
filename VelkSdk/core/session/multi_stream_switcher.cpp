/*
 * Moves streams, each known by its SSRC, between instances through a request and an answer.
 * SwitchStreamingInstances turns the wanted list into open and close items, files them as a batch
 * under a new sequence number, arms a timeout and sends. The answer, the timeout or the exit path
 * then settles the batch, and TakeBatch lets just the first of them have it. ssrc_owner_ names the
 * newest batch to switch an SSRC, which keeps an older batch from undoing a newer one. Completion
 * events go to the host as JSON with the switch mutex released.
 */
#include "core/session/multi_stream_switcher.h"

#include <algorithm>

#include "core/datachannel/message_builder.h"
#include "logger/log_utils.h"
#include "utils/string_util.h"

namespace velksdk {
namespace {

std::string JoinIds(const std::vector<std::string>& ids) { return StringUtil::Join(ids, ", "); }

// Starting from an array value makes an empty list come out as [] instead of null.
Json::Value Strings(const std::vector<std::string>& items) {
  Json::Value array(Json::arrayValue);
  for (const auto& item : items) array.append(item);
  return array;
}

// An answer entry as the server should send it; anything else is refused whole.
struct Entry {
  bool valid = false;
  uint32_t ssrc = 0;
  std::string status;
  std::string user;
  std::string message;
  bool has_message = false;
};

Entry ReadEntry(const Json::Value& item) {
  Entry entry;
  // Indexing an array or a number by name is an error in JsonCpp, so the type is tested first.
  if (!item.isObject()) return entry;
  const Json::Value& ssrc = item["ssrc"];
  const Json::Value& status = item["status"];
  if (!ssrc.isUInt() || !status.isString()) return entry;
  const Json::Value& user = item["user"];
  const Json::Value& message = item["message"];
  if ((!user.isNull() && !user.isString()) || (!message.isNull() && !message.isString())) return entry;
  entry.valid = true;
  entry.ssrc = ssrc.asUInt();
  entry.status = status.asString();
  entry.user = user.isString() ? user.asString() : std::string();
  entry.has_message = message.isString();
  entry.message = entry.has_message ? message.asString() : std::string();
  return entry;
}

}  // namespace

// The mutex belongs to the caller, so it must outlive the switcher, and the caller must not hold
// it when calling a method that locks it.
MultiStreamSwitcher::MultiStreamSwitcher(ISwitchHost& host, std::mutex& switchMutex, SsrcInstanceMapper& mapper,
                                         std::string logTag)
    : host_(host), switch_mutex_(switchMutex), mapper_(mapper), log_tag_(std::move(logTag)) {}

size_t MultiStreamSwitcher::InflightCount() const { return inflight_batches_.size(); }

void MultiStreamSwitcher::SwitchStreamingInstances(const std::vector<std::string>& wanted) {
  if (!host_.IsConnectedAndReady("SwitchStreamingInstances")) {
    EmitNotSent(wanted.size(), "not_connected");
    return;
  }
  std::vector<std::string> kept = wanted;
  std::vector<MessageBuilder::StreamingRequestItem> items;
  std::vector<std::pair<std::string, uint32_t>> opens;
  SwitchBatch batch;
  int openCount = 0;
  int closeCount = 0;
  {
    std::lock_guard<std::mutex> lock(switch_mutex_);
    // One instance per mapping: with three mappings and five wanted ids, the first three stay and
    // the last two are dropped, so the caller's order sets the priority.
    const size_t limit = mapper_.GetMappingCount();
    if (kept.size() > limit) {
      std::vector<std::string> dropped(kept.begin() + static_cast<long>(limit), kept.end());
      LogUtils::w(log_tag_, "SwitchStreamingInstances: truncating from " + std::to_string(kept.size()) + " to " +
                                std::to_string(limit) + ", truncated instance_ids=[" + JoinIds(dropped) + "]");
      kept.resize(limit);
    }
    LogUtils::d(log_tag_, "SwitchStreamingInstances: instance_ids(" + std::to_string(kept.size()) + ")=[" +
                              JoinIds(kept) + "]");
    const auto requests = mapper_.PrepareSwitch(kept);
    if (!requests.empty()) {
      std::vector<std::string> described;
      for (const auto& r : requests) {
        described.push_back(std::to_string(r.ssrc) + "->" + r.user + "(" + r.status + ")");
        (r.status == "open" ? openCount : closeCount)++;
        items.push_back({r.user, r.ssrc, r.status});
        batch.ssrcs.push_back(r.ssrc);
        // Host calls made inside this block run with the switch mutex held, so they must not lock
        // it again: std::mutex is not recursive.
        host_.MarkSsrcInvalid(r.ssrc);
        if (r.status == "open") opens.emplace_back(r.user, r.ssrc);
      }
      LogUtils::d(log_tag_, "SwitchStreamingInstances: requests=[" + JoinIds(described) + "]");
    }
  }
  if (items.empty()) {
    // Raised after the lock: the observer may switch again from its callback.
    LogUtils::d(log_tag_, "SwitchStreamingInstances: no changes needed");
    EmitNotSent(wanted.size(), "no_changes");
    return;
  }
  const uint32_t seq = ++switch_seq_;
  batch.requested_instance_ids = kept;
  {
    std::lock_guard<std::mutex> lock(switch_mutex_);
    // The latest batch takes over ownership. If batch 7 switched SSRC 100 and batch 8 switches it
    // again, the owner becomes 8, and batch 7 can no longer confirm or roll back that stream.
    for (uint32_t ssrc : batch.ssrcs) ssrc_owner_[ssrc] = seq;
  }
  // Send time, batch and timeout are all in place before the message goes out, so an answer that
  // comes at once finds its batch.
  msr_sent_ms_[seq] = host_.NowMs();
  inflight_batches_[seq] = batch;
  ArmMsrTimeout(seq);
  if (host_.IsMultiStream() && !opens.empty()) host_.RegisterSwitchFrameWatch(seq, opens);
  // A failed send is not undone here: the batch stays in flight, and the timeout armed above rolls
  // it back and reports it.
  const bool sent = host_.SendSwitchRequest(MessageBuilder::BuildMultiStreamingRequestMessage(items, seq));
  const std::string line = "[SWITCH] seq=" + std::to_string(seq) + " sent=" + (sent ? "ok" : "failed") +
                           " requested=" + std::to_string(wanted.size()) + " open=" + std::to_string(openCount) +
                           " close=" + std::to_string(closeCount);
  if (sent) LogUtils::i(log_tag_, line);
  else LogUtils::w(log_tag_, line);
}

// No batch exists on this path, so nothing has to be rolled back. The reason and the requested
// count reach the log alone; the event has status "fail" and empty lists.
void MultiStreamSwitcher::EmitNotSent(size_t requested, const std::string& reason) {
  const std::string line = "[SWITCH] not sent, reason=" + reason + " requested=" + std::to_string(requested);
  if (reason == "no_changes") LogUtils::d(log_tag_, line);
  else LogUtils::w(log_tag_, line);
  Completion completion;
  completion.status = "fail";
  EmitSwitchCompleted(completion, {});
}

void MultiStreamSwitcher::ArmMsrTimeout(uint32_t seq) {
  auto old = msr_timeouts_.find(seq);
  if (old != msr_timeouts_.end() && old->second) old->second->cancelled.exchange(true);
  // The task holds a bare this, so it must not run after the switcher is destroyed.
  msr_timeouts_[seq] = host_.PostDelayed([this, seq] { HandleTimeout(seq); }, kResponseTimeoutMs);
}

void MultiStreamSwitcher::ForgetTimeout(uint32_t seq) {
  auto it = msr_timeouts_.find(seq);
  if (it == msr_timeouts_.end()) return;
  if (it->second) it->second->cancelled.exchange(true);
  msr_timeouts_.erase(it);
}

// Call with switch_mutex_ held. Taking the batch out is what makes settling happen once: a second
// caller gets false. The number stays in settled_seqs_ so that a late answer can be told from an
// unknown one.
bool MultiStreamSwitcher::TakeBatch(uint32_t seq, SwitchBatch* batch) {
  auto it = inflight_batches_.find(seq);
  if (it == inflight_batches_.end()) return false;
  *batch = std::move(it->second);
  inflight_batches_.erase(it);
  settled_seqs_.insert(seq);
  return true;
}

// Call with switch_mutex_ held. Restores the SSRCs that the batch still owns; ones already
// confirmed, refused or taken by a newer batch have lost this owner entry and are passed over.
// fallback collects the restored ids, and is null where the event does not list them.
void MultiStreamSwitcher::RollBackOwned(uint32_t seq, const SwitchBatch& batch, std::vector<std::string>* fallback) {
  for (uint32_t ssrc : batch.ssrcs) {
    auto owner = ssrc_owner_.find(ssrc);
    if (owner == ssrc_owner_.end() || owner->second != seq) continue;
    ssrc_owner_.erase(owner);
    auto restored = mapper_.AbandonSwitch(ssrc);
    // A stream closed before stays dark, as its close left it.
    if (!restored || mapper_.IsClosed(ssrc)) continue;
    host_.UpdateInstanceIdBySsrc(ssrc, *restored);
    host_.SetSsrcInstanceMapping(*restored, ssrc);
    if (fallback && !restored->empty()) fallback->push_back(*restored);
  }
}

void MultiStreamSwitcher::HandleTimeout(uint32_t seq) {
  auto sent = msr_sent_ms_.find(seq);
  // No send time means that an answer or CancelTimeouts got here first.
  if (sent == msr_sent_ms_.end()) {
    msr_timeouts_.erase(seq);
    return;
  }
  const int64_t elapsed = host_.NowMs() - sent->second;
  msr_sent_ms_.erase(sent);
  msr_timeouts_.erase(seq);
  LogUtils::w(log_tag_, "multi_streaming_request timeout: seq=" + std::to_string(seq) +
                            ", elapsed_ms=" + std::to_string(elapsed));
  host_.ReportSwitchEvent("msr_switch_timeout", "timeout", "", static_cast<double>(elapsed), static_cast<int>(seq));
  {
    std::lock_guard<std::mutex> lock(switch_mutex_);
    SwitchBatch batch;
    // The exit path may have taken the batch while its send time was left, in which case it raises
    // the completion itself.
    if (!TakeBatch(seq, &batch)) return;
    RollBackOwned(seq, batch, nullptr);
  }
  Completion completion;
  completion.seq = seq;
  completion.status = "timeout";
  EmitSwitchCompleted(completion, {});
}

void MultiStreamSwitcher::OnReceiveMultiStreamingRequestResponse(const Json::Value& data, uint32_t seq) {
  LogUtils::d(log_tag_, "OnReceiveMultiStreamingRequestResponse: " + StringUtil::ToJsonString(data));
  if (!data.isArray()) {
    LogUtils::w(log_tag_, "OnReceiveMultiStreamingRequestResponse: data is not array, seq=" + std::to_string(seq));
    SwitchBatch batch;
    {
      std::lock_guard<std::mutex> lock(switch_mutex_);
      // Taken before the timer is touched, so a malformed answer for an unknown or settled number
      // changes nothing.
      if (!TakeBatch(seq, &batch)) {
        LogUtils::w(log_tag_, "OnReceiveMultiStreamingRequestResponse: no inflight batch for seq=" +
                                  std::to_string(seq) + ", ignored");
        return;
      }
      // Nothing in the answer says what the streams show: they go back.
      RollBackOwned(seq, batch, nullptr);
    }
    ForgetTimeout(seq);
    msr_sent_ms_.erase(seq);
    LogUtils::w(log_tag_, "SwitchStreamingInstances failed: reason=invalid_response, seq=" + std::to_string(seq));
    Completion completion;
    completion.seq = seq;
    completion.status = "fail";
    for (const auto& id : batch.requested_instance_ids) completion.failed.push_back({id, "invalid_response"});
    EmitSwitchCompleted(completion, {});
    return;
  }
  int64_t cost = 0;
  if (seq != 0) {
    auto sent = msr_sent_ms_.find(seq);
    if (sent != msr_sent_ms_.end()) {
      cost = host_.NowMs() - sent->second;
      msr_sent_ms_.erase(sent);
    }
    ForgetTimeout(seq);
  }
  Completion completion;
  completion.seq = seq;
  // This status says that an answer was processed; it stays "success" even when single switches
  // were refused, which the failed list and the reported result tell.
  completion.status = "success";
  std::string result;
  std::string detail;
  {
    std::lock_guard<std::mutex> lock(switch_mutex_);
    SwitchBatch batch;
    if (!TakeBatch(seq, &batch)) {
      const bool late = settled_seqs_.count(seq) > 0;
      LogUtils::w(log_tag_, "OnReceiveMultiStreamingRequestResponse: no inflight batch for seq=" +
                                std::to_string(seq) + (late ? " (late response, dropped)" : " (unknown, dropped)"));
      return;
    }
    for (const Json::Value& item : data) {
      const Entry entry = ReadEntry(item);
      if (!entry.valid) {
        LogUtils::w(log_tag_, "OnReceiveMultiStreamingRequestResponse: invalid item");
        continue;
      }
      const std::string ssrcText = std::to_string(entry.ssrc);
      auto owner = ssrc_owner_.find(entry.ssrc);
      const bool pending = mapper_.HasPendingSwitch(entry.ssrc);
      // The entry concerns a stream with nothing pending. An open one is adopted into the mapping,
      // but it does not count among the results.
      if (!pending) {
        if (entry.status == "open" && !entry.user.empty()) {
          mapper_.UpdateMapping(entry.ssrc, entry.user);
          host_.UpdateInstanceIdBySsrc(entry.ssrc, entry.user);
          host_.SetSsrcInstanceMapping(entry.user, entry.ssrc);
          LogUtils::d(log_tag_, "Synced ssrc=" + ssrcText + " -> " + entry.user);
        }
        continue;
      }
      if (owner == ssrc_owner_.end() || owner->second != seq) {
        // A newer batch switched this SSRC since; its own answer resolves it.
        LogUtils::d(log_tag_, "Entry for ssrc=" + ssrcText + " belongs to a newer batch, ignored");
        continue;
      }
      // The target tells two kinds of "close" apart: with a target, the server refused an open;
      // without one, it confirms a close. It is read before the switch is resolved, because the
      // lines below still need it.
      const auto target = mapper_.GetPendingInstanceId(entry.ssrc);
      if (entry.status == "open") {
        mapper_.ConfirmSwitch(entry.ssrc);
        ssrc_owner_.erase(owner);
        if (target) {
          host_.UpdateInstanceIdBySsrc(entry.ssrc, *target);
          completion.succeeded.push_back(*target);
          host_.SetSsrcInstanceMapping(*target, entry.ssrc);
        }
        LogUtils::d(log_tag_, "Switch confirmed: ssrc=" + ssrcText + " -> " + (target ? *target : "(none)"));
      } else if (entry.status == "close" && target) {
        const std::string reason = entry.has_message ? entry.message : "unknown";
        const auto restored = mapper_.RejectSwitch(entry.ssrc);
        ssrc_owner_.erase(owner);
        // For a closed stream the host is not told of the restored id, and the id is not listed as
        // fallback.
        const bool closed = mapper_.IsClosed(entry.ssrc);
        const std::string back = closed ? std::string() : restored.value_or("");
        if (!back.empty()) completion.fallback.push_back(back);
        if (!closed) {
          host_.UpdateInstanceIdBySsrc(entry.ssrc, back);
          host_.SetSsrcInstanceMapping(back, entry.ssrc);
        }
        completion.failed.push_back({*target, reason});
        LogUtils::w(log_tag_, "Switch failed: ssrc=" + ssrcText + ", reason=" + reason + ", rolled back to " +
                                  (back.empty() ? "(none)" : back));
      } else if (entry.status == "close") {
        mapper_.ConfirmSwitch(entry.ssrc);
        ssrc_owner_.erase(owner);
        host_.SetSsrcInstanceMapping("", entry.ssrc);
        LogUtils::d(log_tag_, "Close confirmed: ssrc=" + ssrcText);
      } else {
        // The owner entry stays, so RollBackOwned below restores this stream.
        LogUtils::w(log_tag_, "Unknown status: " + entry.status + " for ssrc=" + ssrcText);
      }
    }
    // Entries missing, malformed or with an unknown status leave nothing pending.
    RollBackOwned(seq, batch, &completion.fallback);
    LogUtils::d(log_tag_, "Current mapping: [" + mapper_.GetMappingString() + "]");
    size_t offline = 0;
    for (const auto& f : completion.failed) offline += f.reason == "instance offline";
    const size_t other = completion.failed.size() - offline;
    // No failure gives "success", two failures out of two requested ids "fail", and one out of
    // three "partial_fail".
    result = completion.failed.empty() ? "success"
             : completion.failed.size() == batch.requested_instance_ids.size() ? "fail"
                                                                                : "partial_fail";
    // req counts the entries of the answer, skipped ones included, not the ids that were
    // requested.
    detail = "req=" + std::to_string(data.size()) + ",fail=" + std::to_string(completion.failed.size()) +
             ",offline=" + std::to_string(offline) + ",other=" + std::to_string(other);
    completion.requested = batch.requested_instance_ids;
  }
  host_.ReportSwitchEvent("msr_switch", result, detail, static_cast<double>(cost), static_cast<int>(seq));
  const std::string line = "[SWITCH] seq=" + std::to_string(seq) + " done result=" + result +
                           " cost=" + std::to_string(cost) + "ms " + detail;
  if (completion.failed.empty()) LogUtils::i(log_tag_, line);
  else LogUtils::w(log_tag_, line);
  FinishSwitchCompleted(std::move(completion));
}

// Locks the mutex itself, so the caller must have released it. For requested A and B, with B
// refused and C back in its place, actual becomes A and C, provided that the mapper reports both
// as streaming; a fallback id already listed is not added twice.
void MultiStreamSwitcher::FinishSwitchCompleted(Completion completion) {
  std::vector<std::string> actual;
  {
    std::lock_guard<std::mutex> lock(switch_mutex_);
    for (const auto& id : completion.requested)
      if (mapper_.IsStreamingInstance(id)) actual.push_back(id);
    for (const auto& id : completion.fallback) {
      if (mapper_.IsStreamingInstance(id) && std::find(actual.begin(), actual.end(), id) == actual.end())
        actual.push_back(id);
    }
  }
  EmitSwitchCompleted(completion, actual);
}

void MultiStreamSwitcher::EmitSwitchCompleted(const Completion& completion, const std::vector<std::string>& actual) {
  Json::Value data(Json::objectValue);
  data["seq"] = completion.seq;
  data["status"] = completion.status;
  data["requested"] = Strings(completion.requested);
  data["succeeded"] = Strings(completion.succeeded);
  Json::Value failed(Json::arrayValue);
  for (const auto& f : completion.failed) {
    Json::Value item(Json::objectValue);
    item["instance_id"] = f.instance_id;
    item["reason"] = f.reason;
    failed.append(item);
  }
  data["failed"] = failed;
  data["fallback"] = Strings(completion.fallback);
  data["actual"] = Strings(actual);
  host_.SwitchCompleted(StringUtil::ToJsonString(data));
}

// Fails the open batches one by one, without rolling streams back or stopping timers;
// CancelTimeouts does the latter. The numbers are copied first because TakeBatch erases from the
// map, and because the completion event is raised between two batches with the mutex released.
void MultiStreamSwitcher::SettleInflightBatchesOnExit(const std::string& reason) {
  std::vector<uint32_t> seqs;
  {
    std::lock_guard<std::mutex> lock(switch_mutex_);
    for (const auto& [seq, batch] : inflight_batches_) seqs.push_back(seq);
  }
  for (uint32_t seq : seqs) {
    {
      std::lock_guard<std::mutex> lock(switch_mutex_);
      SwitchBatch batch;
      if (!TakeBatch(seq, &batch)) continue;
    }
    LogUtils::w(log_tag_, "SwitchStreamingInstances failed: reason=" + reason + ", seq=" + std::to_string(seq));
    Completion completion;
    completion.seq = seq;
    completion.status = "fail";
    EmitSwitchCompleted(completion, {});
  }
  std::lock_guard<std::mutex> lock(switch_mutex_);
  ssrc_owner_.clear();
}

// With the send times gone as well, a timeout that still fires returns early in HandleTimeout and
// reports nothing.
void MultiStreamSwitcher::CancelTimeouts() {
  for (auto& [seq, handle] : msr_timeouts_)
    if (handle) handle->cancelled.exchange(true);
  msr_timeouts_.clear();
  msr_sent_ms_.clear();
}

// Batches are dropped without a completion event, so SettleInflightBatchesOnExit has to come first
// where observers expect one. switch_seq_ runs on, so a late answer to an old batch matches no new
// one.
void MultiStreamSwitcher::Reset() {
  CancelTimeouts();
  std::lock_guard<std::mutex> lock(switch_mutex_);
  inflight_batches_.clear();
  settled_seqs_.clear();
  ssrc_owner_.clear();
}

}  // namespace velksdk
