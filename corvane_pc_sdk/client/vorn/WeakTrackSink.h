#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "rtc/VideoFrame.h"
#include "rtc/VideoReceiveStream.h"

namespace corvane {

class VornRtcClient;

// The sink of one received tier ("big", "small", "weak") of one connect round.
// Frames go to the leg, which forwards those of the delivering tier to its one
// frame sink; a detached sink forwards nothing. Retired through SinkReaper.
class WeakTrackSink : public rtc::VideoSink, public std::enable_shared_from_this<WeakTrackSink> {
 public:
  WeakTrackSink(std::weak_ptr<VornRtcClient> leg, std::string tier, int64_t roundMark,
                std::shared_ptr<rtc::VideoReceiveStream> track)
      : leg(std::move(leg)), tier(std::move(tier)), roundMark(roundMark), track(std::move(track)) {}

  void onFrame(const rtc::VideoFrame& frame) override;

  const std::weak_ptr<VornRtcClient> leg;
  const std::string tier;
  const int64_t roundMark;
  const std::shared_ptr<rtc::VideoReceiveStream> track;

  std::atomic<uint64_t> arrivals{0};
  std::atomic<uint64_t> deliveredFrames{0};
  std::atomic<uint64_t> invalidDrops{0};
  std::atomic<uint64_t> selectionDrops{0};
  std::atomic<uint64_t> rendererDrops{0};
  std::atomic<uint64_t> lastFrameAt{0};     // steady ms of the last delivered frame
  std::optional<uint64_t> lastDeliveryAt;   // under the leg's weakSinkMutex
  uint64_t freezeMs = 0;                    // under the leg's weakSinkMutex
  std::atomic<bool> detached{false};

  std::mutex mutex;                         // the held candidate frame
  bool heldPosted = false;
  std::optional<rtc::VideoFrame> heldFrame;
};

}  // namespace corvane
