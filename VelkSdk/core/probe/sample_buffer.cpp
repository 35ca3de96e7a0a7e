/*
 * Keeps a short sliding window of values and draws order statistics from it. Sorting is done on
 * copies, because Add drops the front element as the oldest and so needs arrival order.
 */
#include "core/probe/sample_buffer.h"

#include <algorithm>

namespace velksdk::probe {

void SampleBuffer::Add(double value) {
  samples_.push_back(value);
  if (samples_.size() > max_size_) samples_.erase(samples_.begin());
}

double SampleBuffer::Median() const {
  if (samples_.empty()) return 0;
  std::vector<double> s = samples_;
  std::sort(s.begin(), s.end());
  const size_t n = s.size();
  return n % 2 == 1 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
}

double SampleBuffer::Percentile(double p) const {
  if (samples_.empty()) return 0;
  std::vector<double> s = samples_;
  std::sort(s.begin(), s.end());
  if (p >= 1) return s.back();
  if (p <= 0) return s.front();
  // Six values at p = 0.95 give pos 4.75, so the result is a quarter of s[4] plus three quarters
  // of s[5].
  const double pos = static_cast<double>(s.size() - 1) * p;
  const size_t i = static_cast<size_t>(pos);
  if (i + 1 >= s.size()) return s.back();
  const double f = pos - static_cast<double>(i);
  return s[i] * (1 - f) + s[i + 1] * f;
}

double SampleBuffer::Max() const { return samples_.empty() ? 0 : *std::max_element(samples_.begin(), samples_.end()); }

}  // namespace velksdk::probe
