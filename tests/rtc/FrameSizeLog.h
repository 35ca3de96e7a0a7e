/*
 * Keeps a tally of frames per size and the moment each size first appeared, so a test can follow a
 * sender through its resolution steps. onFrame() fills the tally and the list of first arrivals in
 * one update, and the waits and getters read them through the same waiter.
 */
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TestPeer.h"
#include "rtc/VideoFrame.h"

namespace rtc::test {

// Counts decoded frames by size and remembers when each size first came,
// for senders that change their resolution as their bandwidth grows.
class FrameSizeLog : public VideoSink {
 public:
  using Clock = std::chrono::steady_clock;
  using Size = std::pair<int, int>;

  void onFrame(const VideoFrame& frame) override {
    const Size size{frame.width(), frame.height()};
    // Chroma rows are half as wide, rounded up: a 641-pixel frame needs a U stride of at least
    // 321.
    const bool valid = frame.buffer && frame.buffer->dataY() && frame.buffer->dataU() && frame.buffer->dataV() &&
                       frame.buffer->strideY() >= frame.width() && frame.buffer->strideU() >= (frame.width() + 1) / 2;
    const auto now = Clock::now();
    waiter_.update([&] {
      // A new map entry starts at 0, so the test holds once per size. The list keeps the order of
      // arrival, which the map, sorted by size, would lose.
      if (counts_[size]++ == 0) firsts_.emplace_back(size, now);
      invalid_ += valid ? 0 : 1;
    });
  }

  // When the first frame of this size came; empty when none came within ms.
  std::optional<Clock::time_point> waitSize(Size size, int ms) {
    std::optional<Clock::time_point> first;
    // The result can be ignored: for a size that has not come, the search below finds nothing and
    // first stays empty.
    waiter_.waitFor([&] { return counts_.count(size) != 0; }, ms);
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    for (const auto& [seen, at] : firsts_)
      if (seen == size) first = at;
    return first;
  }
  bool waitCount(Size size, int count, int ms) {
    return waiter_.waitFor([&] { return countOf(size) >= count; }, ms);
  }
  bool waitTotal(int count, int ms) {
    return waiter_.waitFor([&] { return totalCount() >= count; }, ms);
  }
  int count(Size size) {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return countOf(size);
  }
  int total() {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return totalCount();
  }
  int invalidFrames() {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return invalid_;
  }
  // "640x360 after 120 ms, 1280x720 after 2400 ms", measured from origin.
  std::string history(Clock::time_point origin) {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    std::string text;
    for (const auto& [size, at] : firsts_) {
      if (!text.empty()) text += ", ";
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at - origin).count();
      text += std::to_string(size.first) + "x" + std::to_string(size.second) + " after " + std::to_string(ms) + " ms";
    }
    return text;
  }

 private:
  int countOf(Size size) const {
    // Uses find() because [] would add an entry, and waitSize() would then take the size as seen.
    // Callers hold the waiter's mutex.
    auto found = counts_.find(size);
    return found == counts_.end() ? 0 : found->second;
  }
  int totalCount() const {
    int sum = 0;
    for (const auto& entry : counts_) sum += entry.second;
    return sum;
  }

  Waiter waiter_;
  std::map<Size, int> counts_;
  std::vector<std::pair<Size, Clock::time_point>> firsts_;
  int invalid_ = 0;
};

}  // namespace rtc::test
