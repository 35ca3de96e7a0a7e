#pragma once

#include <cstdint>
#include <memory>

#include "VornSignaling.h"

namespace rtc {
class TaskThread;
}

namespace corvane {

// What signalling and the batcher need of a Vorn leg. They hold it only
// weakly: a leg that is gone gets nothing, and a session made for it is closed.
class VornLeg {
 public:
  virtual ~VornLeg() = default;

  // The leg's shard task thread; results reach the leg only there.
  virtual rtc::TaskThread* taskThread() const = 0;
  // The answer to one create, single or batched, on the task thread.
  virtual void onSessionAnswer(const VornSignaling::SessionResult& result,
                               const VornSignaling::SessionRequest& request, uint64_t connectRound) = 0;
  // One create of its own, with the admission retries.
  virtual void sessionCreateSingle(const VornSignaling::SessionRequest& request, uint64_t connectRound) = 0;
};

using VornLegWeak = std::weak_ptr<VornLeg>;

}  // namespace corvane
