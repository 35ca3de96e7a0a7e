/*
 * Turns a round trip into an edge figure by subtracting an offset chosen from the proxy delay,
 * then passing the result through a sliding minimum.
 */
#include "core/monitoring/edge_rtt_calculator.h"

#include <algorithm>

namespace velksdk {

EdgeRttCalculator::EdgeRttCalculator(int32_t windowSize) : window_size_(windowSize) {
  samples_.reserve(windowSize > 0 ? static_cast<size_t>(windowSize) : 0);
}

// Until the window is full a value comes back unchanged. With a window of 3, the values 40, 30, 50
// return as they are; 45 then pushes out 40 and returns 30.
int32_t EdgeRttCalculator::ApplyMedianFilter(int32_t value) {
  if (value < 0) return 0;
  if (static_cast<int32_t>(samples_.size()) < window_size_) {
    samples_.push_back(value);
    return value;
  }
  samples_.push_back(value);
  samples_.erase(samples_.begin());
  return *std::min_element(samples_.begin(), samples_.end());
}

// A round trip of 350 with a proxy delay of 120 takes offset 300 and gives 50; 100 with delay 50
// gives -50, raised to 5.
int64_t EdgeRttCalculatorAdapter::Calculate(int64_t rttMs, int64_t proxyDelayMs) {
  const int32_t offset = proxyDelayMs < 100 ? 150 : proxyDelayMs < 200 ? 300 : 500;
  const int32_t rtt = static_cast<int32_t>(static_cast<uint32_t>(rttMs));
  int32_t value = static_cast<int32_t>(static_cast<uint32_t>(rtt) - static_cast<uint32_t>(offset));
  // The unsigned subtraction wraps for a hugely negative rtt and would come out large and
  // positive; this brings it back down before the floor applies.
  if (value >= rtt) value = rtt;
  if (value < 6) value = 5;
  return calculator_.ApplyMedianFilter(value);
}

}  // namespace velksdk
