/*
 * Holds a reference to the data channels given to it while they close, and lets a caller wait,
 * within a bound, for that to end. add() and the waiting loop both prune the list with
 * dropClosed(), which unreferences what is no longer in the closing state. One mutex guards the
 * list.
 */
#include "ClosingChannels.h"

#include <algorithm>
#include <thread>

namespace rtc {
namespace {

bool stillClosing(GstWebRTCDataChannel* channel) {
  GstWebRTCDataChannelState state = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
  g_object_get(channel, "ready-state", &state, nullptr);
  return state == GST_WEBRTC_DATA_CHANNEL_STATE_CLOSING;
}

}  // namespace

ClosingChannels::~ClosingChannels() {
  for (GstWebRTCDataChannel* channel : channels_) gst_object_unref(channel);
}

void ClosingChannels::add(GstWebRTCDataChannel* channel) {
  std::lock_guard<std::mutex> lock(mutex_);
  dropClosed();
  channels_.push_back(GST_WEBRTC_DATA_CHANNEL(gst_object_ref(channel)));
}

void ClosingChannels::awaitClosed(std::chrono::milliseconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  std::unique_lock<std::mutex> lock(mutex_);
  for (dropClosed(); !channels_.empty() && std::chrono::steady_clock::now() < until; dropClosed()) {
    // The lock is free during each 2 ms sleep, so add() on another thread is not held up for the
    // whole wait.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    lock.lock();
  }
  for (GstWebRTCDataChannel* channel : channels_) gst_object_unref(channel);
  channels_.clear();
}

void ClosingChannels::dropClosed() {
  auto ended = std::stable_partition(channels_.begin(), channels_.end(), stillClosing);
  std::for_each(ended, channels_.end(), [](GstWebRTCDataChannel* channel) { gst_object_unref(channel); });
  channels_.erase(ended, channels_.end());
}

}  // namespace rtc
