#include "VideoSendCounters.h"

namespace rtc {
namespace {

constexpr int64_t kSecondUs = 1'000'000;
// The standard's huge frame: this many times the average size.
constexpr double kHugeFrameRatio = 2.5;
// Frames an encoder may hold before one comes out; older entries are frames it dropped.
constexpr size_t kMostInFlight = 64;

}  // namespace

void VideoSendCounters::note(std::deque<int64_t>& times, int64_t nowUs) {
  times.push_back(nowUs);
  while (!times.empty() && times.front() <= nowUs - kSecondUs) times.pop_front();
}

double VideoSendCounters::perSecond(const std::deque<int64_t>& times, int64_t nowUs) {
  size_t count = 0;
  for (int64_t time : times) count += time > nowUs - kSecondUs && time <= nowUs;
  return static_cast<double>(count);
}

void VideoSendCounters::sourceFrame(int64_t nowUs) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++stats_.sourceFrames;
  note(sourceTimes_, nowUs);
}

void VideoSendCounters::sourceSize(int width, int height) {
  std::lock_guard<std::mutex> lock(mutex_);
  stats_.sourceWidth = width;
  stats_.sourceHeight = height;
}

void VideoSendCounters::encoderInput(uint64_t timestamp, int64_t nowUs) {
  if (timestamp == kNoTimestamp) return;
  std::lock_guard<std::mutex> lock(mutex_);
  entered_[timestamp] = nowUs;
  while (entered_.size() > kMostInFlight) entered_.erase(entered_.begin());
}

void VideoSendCounters::encoderSize(int width, int height) {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool known = stats_.frameWidth > 0 && stats_.frameHeight > 0;
  if (known && (width != stats_.frameWidth || height != stats_.frameHeight)) ++stats_.resolutionChanges;
  stats_.frameWidth = width;
  stats_.frameHeight = height;
}

void VideoSendCounters::encoderOutput(uint64_t timestamp, uint64_t bytes, bool keyFrame, int64_t nowUs) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stats_.framesEncoded > 0 &&
      static_cast<double>(bytes) >= kHugeFrameRatio * static_cast<double>(bytesEncoded_) / stats_.framesEncoded)
    ++stats_.hugeFramesSent;
  ++stats_.framesEncoded;
  bytesEncoded_ += bytes;
  if (keyFrame) ++stats_.keyFramesEncoded;
  note(encodedTimes_, nowUs);
  if (timestamp == kNoTimestamp) return;
  auto entry = entered_.find(timestamp);
  if (entry != entered_.end()) stats_.totalEncodeTimeSec += static_cast<double>(nowUs - entry->second) / kSecondUs;
  // This frame and every one before it are out (or dropped).
  entered_.erase(entered_.begin(), entered_.upper_bound(timestamp));
}

void VideoSendCounters::frameSent() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++stats_.framesSent;
}

SendStats VideoSendCounters::stats(int64_t nowUs) const {
  std::lock_guard<std::mutex> lock(mutex_);
  SendStats result = stats_;
  result.sourceFramesPerSecond = perSecond(sourceTimes_, nowUs);
  result.framesPerSecond = perSecond(encodedTimes_, nowUs);
  return result;
}

}  // namespace rtc
