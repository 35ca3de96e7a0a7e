#pragma once

#include <mutex>

#include "bytertc/VideoFrame.h"

namespace bytertc {

// Where one remote stream's decoded frames go. Setting the sink waits for a
// frame being delivered, so once set returns the old sink gets no more.
class RemoteVideoSlot {
 public:
  void set(IVideoSink* sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    sink_ = sink;
  }
  IVideoSink* sink() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sink_;
  }
  // False when no sink is set.
  bool deliver(IVideoFrame& frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!sink_) return false;
    sink_->onFrame(&frame);
    return true;
  }

 private:
  mutable std::mutex mutex_;
  IVideoSink* sink_ = nullptr;
};

}  // namespace bytertc
