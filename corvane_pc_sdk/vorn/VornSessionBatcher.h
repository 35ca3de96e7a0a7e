#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "VornLeg.h"
#include "VornSignaling.h"
#include "corvane/Export.h"

namespace rtc {
class TaskThread;
}

namespace corvane {

// Gathers the session creates of batch-mode legs for a 100 ms merge window (or
// until the announced number arrived), sends them in gzip batches of at most
// 1,000 per base address and hands each result to its leg on the leg's thread.
// A failed batch opens a breaker for a minute and its legs create singly.
class CORVANE_API VornSessionBatcher : public std::enable_shared_from_this<VornSessionBatcher> {
 public:
  struct Entry {
    VornLegWeak leg;
    uint64_t round = 0;
    VornSignaling::SessionRequest request;
    rtc::TaskThread* replyThread = nullptr;
    long long lifecycleToken = 0;
  };

  static VornSessionBatcher* instance();

  // Reads VORN_SESSION_BATCH once. The process uses instance(); tests build their own,
  // always in a shared pointer: timer tasks and batch callbacks keep it alive.
  explicit VornSessionBatcher(VornSignaling::Services services = VornSignaling::defaultServices());

  VornSessionBatcher(const VornSessionBatcher&) = delete;
  VornSessionBatcher& operator=(const VornSessionBatcher&) = delete;

  void setExpectedTotal(size_t total);
  // False when batching is off or the breaker is open: the leg then creates singly.
  bool submit(VornLegWeak leg, uint64_t round, const VornSignaling::SessionRequest& request,
              rtc::TaskThread* replyThread, long long lifecycleToken);
  void flush();

  uint64_t batchesDispatched() const { return batchSeq_.load(); }

 private:
  struct BatchCtx;
  bool circuitOpen();  // lock held
  void dispatch(std::vector<Entry> entries);
  void onChunk(const std::shared_ptr<BatchCtx>& ctx, const std::vector<size_t>& positions, bool ok, int status,
               const std::vector<VornSignaling::SessionResult>& results);
  void route(const std::shared_ptr<BatchCtx>& ctx, size_t position, const VornSignaling::SessionResult& result);
  int64_t nowMs() const { return services_.steadyMs(); }

  const VornSignaling::Services services_;
  std::mutex mutex_;
  std::vector<Entry> pending_;
  bool timerArmed_ = false;
  size_t expectedTotal_ = 0;
  bool enabled_ = true;
  int64_t circuitOpenUntilMs_ = 0;
  // Two dispatches may run at once (a collect-all flush and the merge-window timer).
  std::atomic<uint64_t> batchSeq_{0};
};

}  // namespace corvane
