/*
 * Compares the decoded-frame count with the sink's arrival count over intervals of at least 750 ms
 * and reports how long decoding has advanced with nothing arriving. The first such interval opens
 * a stall, and unbroken further ones extend it until it is long enough to report.
 */
#include "weaknet/DecodedDeliveryWatchdog.h"

#include "weaknet/Types.h"

namespace corvane::weaknet {

void DecodedDeliveryWatchdog::reset() {
  key_.clear();
  hasLast_ = false;
  stalled_ = false;
}

std::optional<uint64_t> DecodedDeliveryWatchdog::observe(const std::string& key, uint64_t now,
                                                         std::optional<uint64_t> decodedFrames,
                                                         uint64_t arrivals, bool enabled) {
  if (!enabled || !decodedFrames) {
    reset();
    return std::nullopt;
  }
  if (key != key_) {
    hasLast_ = false;
    stalled_ = false;
    key_ = key;
  }
  if (!hasLast_) {
    lastAt_ = now;
    lastDecoded_ = *decodedFrames;
    lastArrivals_ = arrivals;
    hasLast_ = true;
    stalled_ = false;
    return std::nullopt;
  }
  // The last sample stays, so the interval keeps growing until it is long enough; a clock that
  // steps back also ends here, before the unsigned subtraction can wrap.
  if (now < lastAt_ || now - lastAt_ < 750) return std::nullopt;

  const uint64_t previousAt = lastAt_;
  const uint64_t previousDecoded = lastDecoded_;
  const uint64_t previousArrivals = lastArrivals_;
  lastAt_ = now;
  lastDecoded_ = *decodedFrames;
  lastArrivals_ = arrivals;
  if (now - previousAt <= 2500 && *decodedFrames > previousDecoded &&
      arrivals == previousArrivals) {
    if (!stalled_) {
      // Arrivals have stood still since the previous sample, so the stall dates from there. With
      // stalled samples at 0, 1000, 2000 and 3000 the last one reports 3000.
      stallSince_ = previousAt;
      stalled_ = true;
      return std::nullopt;
    }
    if (now - stallSince_ >= 3000 && now >= nextReportAt_) {
      // After a report the stall is opened anew, but the next report has to wait 10 s.
      nextReportAt_ = saturatingAdd(now, 10000);
      stalled_ = false;
      return now - stallSince_;
    }
    return std::nullopt;
  }
  stalled_ = false;
  return std::nullopt;
}

}  // namespace corvane::weaknet
