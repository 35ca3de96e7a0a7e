#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <numeric>

namespace rtc {

// The recent intervals between shown pictures, and the freeze they judge by
// as the standard statistics define it: a gap above max(3 x mean, mean + 150 ms),
// given five intervals to judge by.
class FrameIntervals {
 public:
  bool isFreeze(int64_t gapUs) const {
    if (intervalsUs_.size() < kToJudge) return false;
    const double mean = std::accumulate(intervalsUs_.begin(), intervalsUs_.end(), 0.0) /
                        static_cast<double>(intervalsUs_.size());
    return static_cast<double>(gapUs) > std::max(3 * mean, mean + 150'000);
  }
  void add(int64_t gapUs) {
    intervalsUs_.push_back(gapUs);
    if (intervalsUs_.size() > kKept) intervalsUs_.pop_front();
  }
  void clear() { intervalsUs_.clear(); }

 private:
  static constexpr size_t kToJudge = 5;
  static constexpr size_t kKept = 30;
  std::deque<int64_t> intervalsUs_;
};

}  // namespace rtc
