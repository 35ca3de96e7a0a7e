#pragma once

#include <cstdint>
#include <vector>

#include "core/monitoring/stats_interfaces.h"

namespace velksdk {

// The smallest of the last window_size values: one late reply does not
// raise the figure.
class EdgeRttCalculator {
 public:
  explicit EdgeRttCalculator(int32_t windowSize);
  int32_t ApplyMedianFilter(int32_t value);

 private:
  const int32_t window_size_;
  std::vector<int32_t> samples_;
};

// The edge's share of the round trip: the proxy's fixed part removed, floored at 5 ms.
class EdgeRttCalculatorAdapter : public IEdgeRttCalculator {
 public:
  explicit EdgeRttCalculatorAdapter(int32_t windowSize) : calculator_(windowSize) {}
  int64_t Calculate(int64_t rttMs, int64_t proxyDelayMs) override;

 private:
  EdgeRttCalculator calculator_;
};

}  // namespace velksdk
