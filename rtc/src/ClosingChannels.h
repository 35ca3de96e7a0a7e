#pragma once

#ifndef GST_USE_UNSTABLE_API
#define GST_USE_UNSTABLE_API
#endif
#include <gst/webrtc/webrtc.h>

#include <chrono>
#include <mutex>
#include <vector>

namespace rtc {

// A connection's channels asked to close whose closing (our stream reset and
// the peer's in answer) is still under way. Stopping the pipeline drops what
// SCTP has not sent yet, and the peer would never learn that a channel closed
// just before the connection did: so the connection's close lets these finish
// first, for a bounded time.
class ClosingChannels {
 public:
  ClosingChannels() = default;
  ~ClosingChannels();
  ClosingChannels(const ClosingChannels&) = delete;
  ClosingChannels& operator=(const ClosingChannels&) = delete;

  // Takes a reference of channel.
  void add(GstWebRTCDataChannel* channel);
  // Returns once none is still closing, or bound passed; forgets them all.
  void awaitClosed(std::chrono::milliseconds bound);

 private:
  // Drops the channels whose closing ended; mutex_ held.
  void dropClosed();

  std::mutex mutex_;
  std::vector<GstWebRTCDataChannel*> channels_;
};

}  // namespace rtc
