#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "VornLeg.h"
#include "VornSignaling.h"
#include "core/http/AsyncCurlClient.h"
#include "rtc/TaskThread.h"

namespace vorntest {

using namespace corvane;

// A Vorn leg reduced to what signalling and the batcher drive: its own task
// thread, a lifecycle token and a record of every answer it got.
class FakeLeg : public VornLeg, public std::enable_shared_from_this<FakeLeg> {
 public:
  // The thread check and the time are taken when the answer arrives, since neither could be found
  // out later from the test thread.
  struct Answer {
    VornSignaling::SessionResult result;
    uint64_t round = 0;
    bool onTaskThread = false;
    std::chrono::steady_clock::time_point at;
  };

  // The thread belongs to the test: the last reference to a leg may go on it.
  FakeLeg(const VornSignaling::Services& services, rtc::TaskThread* thread)
      : services_(services), token_(services.http->registerLifecycle()), thread_(thread) {}
  ~FakeLeg() override { services_.http->unregisterLifecycle(token_); }

  rtc::TaskThread* taskThread() const override { return thread_; }
  long long lifecycleToken() const { return token_; }
  // Ends the token while the leg itself lives on, so a test can separate the end of a lifecycle
  // from the destruction of the object.
  void endLifecycle() { services_.http->unregisterLifecycle(token_); }
  void setWanted(bool wanted) { wanted_ = wanted; }

  void onSessionAnswer(const VornSignaling::SessionResult& result, const VornSignaling::SessionRequest&,
                       uint64_t round) override {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back({result, round, thread_->isCurrent(), std::chrono::steady_clock::now()});
    changed_.notify_all();
  }

  void sessionCreateSingle(const VornSignaling::SessionRequest& request, uint64_t round) override {
    // Off the task thread the call posts itself there and returns at once. Request and round are
    // copied into the task, and the weak reference keeps a queued task from prolonging the leg's
    // life.
    if (!thread_->isCurrent()) {
      std::weak_ptr<FakeLeg> weak = weak_from_this();
      thread_->post([weak, request, round] {
        if (auto self = weak.lock()) self->sessionCreateSingle(request, round);
      });
      return;
    }
    std::weak_ptr<FakeLeg> weak = weak_from_this();
    VornSignaling::sessionCreate(
        request, thread_, token_,
        [weak, request, round](const VornSignaling::SessionResult& result) {
          if (auto self = weak.lock()) self->onSessionAnswer(result, request, round);
        },
        [weak] {
          // A leg that is gone counts as unwanted, the same as one on which setWanted(false) was
          // called.
          auto self = weak.lock();
          return self && self->wanted_.load();
        },
        [weak](int64_t msLeft) {
          if (auto self = weak.lock()) self->retryNotices_.push_back(msLeft);
        },
        services_);
  }

  bool waitForAnswers(size_t count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate looks at the total so far, so answers that came before the call count too and
    // are not missed.
    return changed_.wait_for(lock, limit, [&] { return answers_.size() >= count; });
  }
  std::vector<Answer> answers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answers_;
  }
  // Task thread only (the retry notices arrive there).
  std::vector<int64_t> retryNotices() {
    std::vector<int64_t> copy;
    // Copies on the owning thread and waits for it, which is why the list needs no lock.
    thread_->blockingCall([&] { copy = retryNotices_; });
    return copy;
  }

 private:
  VornSignaling::Services services_;
  long long token_;
  rtc::TaskThread* thread_ = nullptr;
  // Atomic because the test sets it from its own thread while the signalling callback reads it.
  std::atomic<bool> wanted_{true};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Answer> answers_;
  std::vector<int64_t> retryNotices_;
};

}  // namespace vorntest
