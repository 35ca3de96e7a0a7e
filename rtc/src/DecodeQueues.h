#pragma once

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "rtc/TaskThread.h"
#include "rtc/VideoDecoder.h"

namespace rtc {

// The factory's shared video decode threads; streams take them in turn and
// keep theirs for life.
class DecodeQueues {
 public:
  DecodeQueues(const std::string& name, int count, const LogCallback& log, VideoDecoderMaker decoders = {},
               bool keyFrameRequests = true)
      : decoders_(std::move(decoders)), keyFrameRequests_(keyFrameRequests) {
    for (int i = 0; i < std::max(1, count); ++i) {
      std::shared_ptr<TaskThread> thread = TaskThread::create(name + "-dec" + std::to_string(i), log);
      thread->start();
      threads_.push_back(std::move(thread));
    }
  }
  std::shared_ptr<TaskThread> next() { return threads_[next_++ % threads_.size()]; }
  size_t size() const { return threads_.size(); }
  // What the streams' decoders are made by; empty for the layer's own.
  const VideoDecoderMaker& decoders() const { return decoders_; }
  bool keyFrameRequests() const { return keyFrameRequests_; }

  // False when a thread had not run its queue within boundMs.
  bool drain(int boundMs) const {
    bool drained = true;
    for (const auto& thread : threads_) {
      auto done = std::make_shared<std::promise<void>>();
      std::future<void> ran = done->get_future();
      if (!thread->post([done] { done->set_value(); })) continue;  // stopped: nothing queued
      drained = ran.wait_for(std::chrono::milliseconds(boundMs)) == std::future_status::ready && drained;
    }
    return drained;
  }

 private:
  const VideoDecoderMaker decoders_;
  const bool keyFrameRequests_;
  std::vector<std::shared_ptr<TaskThread>> threads_;
  std::atomic<size_t> next_{0};
};

}  // namespace rtc
