/*
 * Collects the callbacks of a batch on whatever thread delivers them and hands them to the test as
 * copies. Both callbacks append under one mutex and then wake any waiter, so a test can wait for a
 * number of results and read them afterwards. Nothing is ever removed, which makes the counts
 * cover the object's whole life.
 */
#pragma once

#include "corvane/BatchControlObserver.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::test {

// The program's side of a batch: keeps every callback, in order, and lets the
// test wait for them.
class RecordingBatchObserver : public BatchControlObserver {
 public:
  struct Result {
    uint64_t requestId = 0;
    int32_t code = 0;
    std::string message;
    std::vector<std::string> pads;
  };

  void onBatchPodStartResult(uint64_t requestId, int32_t code, const std::string& message,
                             const std::vector<std::string>& pads) override {
    std::lock_guard<std::mutex> lock(mutex_);
    results_.push_back({requestId, code, message, pads});
    changed_.notify_all();
  }
  void onError(int32_t code, const std::string& message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Code and text become one string: code -3 with "lost" is kept as "-3 lost".
    errors_.push_back(std::to_string(code) + " " + message);
    changed_.notify_all();
  }

  // The count is a total since construction, so results that came before the call are included.
  // Errors wake the wait but do not satisfy it; false means the limit passed first.
  bool waitResults(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return results_.size() >= count; });
  }
  std::vector<Result> results() {
    std::lock_guard<std::mutex> lock(mutex_);
    return results_;
  }
  std::vector<std::string> errors() {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Result> results_;
  std::vector<std::string> errors_;
};

}  // namespace corvane::test
