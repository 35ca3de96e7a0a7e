#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

#include "rtc/SendStats.h"

namespace rtc {

// Counts a sender's frames as its pad probes see them. The probes run on
// streaming threads and only record here; times are monotonic microseconds,
// timestamps the buffers' running times (kNoTimestamp when they have none),
// by which a frame out of the encoder is matched with the one that went in.
class VideoSendCounters {
 public:
  static constexpr uint64_t kNoTimestamp = UINT64_MAX;

  void sourceFrame(uint64_t timestamp, int64_t nowUs);
  void sourceSize(int width, int height);
  void encoderInput(uint64_t timestamp, int64_t nowUs);
  void encoderSize(int width, int height);
  void encoderOutput(uint64_t timestamp, uint64_t bytes, bool keyFrame, int64_t nowUs);
  void frameSent();

  SendStats stats(int64_t nowUs) const;

 private:
  // The last second's frames by their timestamps (nanoseconds; arrival
  // times for frames without one): a live source that was held up and
  // catches up still made its frames at its own rate.
  struct Recent {
    std::deque<uint64_t> times;
    uint64_t newest = 0;
    int64_t newestArrivalUs = 0;
  };
  static void note(Recent& recent, uint64_t timestamp, int64_t nowUs);
  // Frames in the second before now, now being the newest frame's time plus
  // the time since it came.
  static double perSecond(const Recent& recent, int64_t nowUs);

  mutable std::mutex mutex_;
  SendStats stats_;
  uint64_t bytesEncoded_ = 0;
  Recent sourceTimes_;
  Recent encodedTimes_;
  std::map<uint64_t, int64_t> entered_;  // timestamp -> time it went into the encoder
};

}  // namespace rtc
