#include "rtc/AudioFrameSource.h"

#include <algorithm>

namespace rtc {

bool AudioFrameSource::pushFrames(const int16_t* samples, size_t frames, int sampleRate, int channels) {
  if (!samples || frames == 0 || sampleRate < 8000 || sampleRate > 192000 || channels < 1 || channels > 8) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  for (AudioFrameSink* sink : sinks_) sink->onAudioFrame(samples, frames, sampleRate, channels);
  if (!sinks_.empty()) framesDelivered_ += frames;
  return true;
}

size_t AudioFrameSource::sinkCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sinks_.size();
}

void AudioFrameSource::addSink(AudioFrameSink* sink) {
  if (!sink) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
}

void AudioFrameSource::removeSink(AudioFrameSink* sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

}  // namespace rtc
