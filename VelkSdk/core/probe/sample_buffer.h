#pragma once

#include <cstddef>
#include <vector>

namespace velksdk::probe {

// The last max_size values of one metric, oldest first.
class SampleBuffer {
 public:
  explicit SampleBuffer(size_t maxSize = 6) : max_size_(maxSize) {}
  void Add(double value);
  double Median() const;
  // Linear between neighbours; the largest value for p >= 1, the smallest for p <= 0.
  double Percentile(double p) const;
  double Max() const;
  size_t Size() const { return samples_.size(); }

 private:
  std::vector<double> samples_;
  size_t max_size_;
};

}  // namespace velksdk::probe
