#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "core/network/cancellable_task.h"
#include "core/session/ssrc_instance_mapper.h"

namespace velksdk {

// What switching needs of its session; the session core implements it.
class ISwitchHost {
 public:
  virtual ~ISwitchHost() = default;
  // Logs why not.
  virtual bool IsConnectedAndReady(const char* caller) = 0;
  virtual bool IsMultiStream() const = 0;
  virtual bool SendSwitchRequest(const std::string& message) = 0;
  virtual void MarkSsrcInvalid(uint32_t ssrc) = 0;
  virtual void UpdateInstanceIdBySsrc(uint32_t ssrc, const std::string& instanceId) = 0;
  virtual void SetSsrcInstanceMapping(const std::string& instanceId, uint32_t ssrc) = 0;
  virtual void ReportSwitchEvent(const std::string& code, const std::string& result, const std::string& detail,
                                 double consumeMs, int seq) = 0;
  virtual void SwitchCompleted(const std::string& data) = 0;
  virtual void RegisterSwitchFrameWatch(uint32_t seq,
                                        const std::vector<std::pair<std::string, uint32_t>>& opens) = 0;
  virtual std::shared_ptr<CancellableTaskHandle> PostDelayed(std::function<void()> task, int delayMs) = 0;
  virtual int64_t NowMs() = 0;
};

// Switches the instances a multi-stream session shows: numbered batches of
// per-SSRC open and close requests, each settled exactly once by its answer,
// its time-out or the end of the session. An answer entry resolves an SSRC
// only for the batch that last switched it; what a batch leaves unresolved is
// rolled back, so no stream stays blank, and asked for again by the next batch.
class MultiStreamSwitcher {
 public:
  static constexpr int kResponseTimeoutMs = 10000;

  MultiStreamSwitcher(ISwitchHost& host, std::mutex& switchMutex, SsrcInstanceMapper& mapper,
                      std::string logTag);

  void SwitchStreamingInstances(const std::vector<std::string>& wanted);
  void OnReceiveMultiStreamingRequestResponse(const Json::Value& data, uint32_t seq);
  void SettleInflightBatchesOnExit(const std::string& reason);
  // Session Init: drops open batches without a completion.
  void Reset();
  // Stop and reconnect: cancels the time-outs.
  void CancelTimeouts();
  size_t InflightCount() const;

 private:
  struct SwitchBatch {
    std::vector<std::string> requested_instance_ids;
    std::vector<uint32_t> ssrcs;
  };
  struct Failure {
    std::string instance_id;
    std::string reason;
  };
  struct Completion {
    uint32_t seq = 0;
    std::string status;
    std::vector<std::string> succeeded;
    std::vector<Failure> failed;
    std::vector<std::string> requested;
    std::vector<std::string> fallback;
  };

  void EmitNotSent(size_t requested, const std::string& reason);
  void ArmMsrTimeout(uint32_t seq);
  void HandleTimeout(uint32_t seq);
  // With switch_mutex_ held: rolls back the batch's SSRCs it still owns; the
  // next switch asks for them again, as the server may have applied it.
  void RollBackOwned(uint32_t seq, const SwitchBatch& batch, std::vector<std::string>* fallback);
  void FinishSwitchCompleted(Completion completion);
  void EmitSwitchCompleted(const Completion& completion, const std::vector<std::string>& actual);
  bool TakeBatch(uint32_t seq, SwitchBatch* batch);
  void ForgetTimeout(uint32_t seq);

  ISwitchHost& host_;
  std::mutex& switch_mutex_;
  SsrcInstanceMapper& mapper_;
  const std::string log_tag_;
  uint32_t switch_seq_ = 0;
  std::map<uint32_t, int64_t> msr_sent_ms_;
  std::map<uint32_t, std::shared_ptr<CancellableTaskHandle>> msr_timeouts_;
  std::map<uint32_t, SwitchBatch> inflight_batches_;
  std::set<uint32_t> settled_seqs_;
  // The batch whose pending switch each SSRC carries.
  std::map<uint32_t, uint32_t> ssrc_owner_;
};

}  // namespace velksdk
