/*
 * Keeps running totals of a sender's video frames and hands them out as one snapshot. The
 * recording calls update the totals, two one-second windows of frame times and a map of frames
 * inside the encoder, all under one mutex. Encode time comes from pairing encoderInput with
 * encoderOutput through an equal timestamp. Rates are worked out when stats is called, so they
 * fall while no new frames come.
 */
#include "VideoSendCounters.h"

#include <algorithm>

namespace rtc {
namespace {

constexpr int64_t kSecondUs = 1'000'000;
constexpr uint64_t kSecondNs = 1'000'000'000;
// The standard's huge frame: this many times the average size.
constexpr double kHugeFrameRatio = 2.5;
// Frames an encoder may hold before one comes out; older entries are frames it dropped.
constexpr size_t kMostInFlight = 64;

}  // namespace

// The caller must hold the mutex. Arrival times are turned from microseconds to nanoseconds to
// share the unit of the timestamps.
void VideoSendCounters::note(Recent& recent, uint64_t timestamp, int64_t nowUs) {
  const uint64_t time = timestamp == kNoTimestamp ? static_cast<uint64_t>(nowUs) * 1000 : timestamp;
  recent.times.push_back(time);
  recent.newest = time;
  recent.newestArrivalUs = nowUs;
  while (!recent.times.empty() && recent.times.front() + kSecondNs <= time) recent.times.pop_front();
}

double VideoSendCounters::perSecond(const Recent& recent, int64_t nowUs) {
  if (recent.times.empty()) return 0;
  // With the newest frame at 5.0 s and 400 ms gone since it came, end is 5.4 s, and frames at or
  // before 4.4 s no longer count. The max keeps an earlier nowUs from wrapping to a huge unsigned
  // value.
  const uint64_t end = recent.newest + static_cast<uint64_t>(std::max<int64_t>(0, nowUs - recent.newestArrivalUs)) * 1000;
  size_t count = 0;
  for (uint64_t time : recent.times) count += time + kSecondNs > end && time <= end;
  return static_cast<double>(count);
}

void VideoSendCounters::sourceFrame(uint64_t timestamp, int64_t nowUs) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++stats_.sourceFrames;
  note(sourceTimes_, timestamp, nowUs);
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
  // The first size is not a change.
  const bool known = stats_.frameWidth > 0 && stats_.frameHeight > 0;
  if (known && (width != stats_.frameWidth || height != stats_.frameHeight)) ++stats_.resolutionChanges;
  stats_.frameWidth = width;
  stats_.frameHeight = height;
}

void VideoSendCounters::encoderOutput(uint64_t timestamp, uint64_t bytes, bool keyFrame, int64_t nowUs) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Compared with the frames before this one, so it must run before the totals grow: after 10
  // frames of 10,000 bytes together, 2,500 bytes is huge.
  if (stats_.framesEncoded > 0 &&
      static_cast<double>(bytes) >= kHugeFrameRatio * static_cast<double>(bytesEncoded_) / stats_.framesEncoded)
    ++stats_.hugeFramesSent;
  ++stats_.framesEncoded;
  bytesEncoded_ += bytes;
  if (keyFrame) ++stats_.keyFramesEncoded;
  note(encodedTimes_, timestamp, nowUs);
  if (timestamp == kNoTimestamp) return;
  auto entry = entered_.find(timestamp);
  // In at 1,000,000 and out at 1,020,000 adds 0.02 s.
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
