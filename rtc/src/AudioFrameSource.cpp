/*
 * Hands pushed PCM to each registered sink in turn, on the caller's thread. The mutex is held
 * while the sinks run, so once removeSink returns no call to that sink is in progress, and a sink
 * must not call back into this source's locking methods. Sinks are not owned and must be removed
 * before they are destroyed.
 */
#include "rtc/AudioFrameSource.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace rtc {

struct AudioFrameSource::Sinks {
  mutable std::mutex mutex;
  std::vector<AudioFrameSink*> list;
  // Atomic so that the count can be read without waiting for a push in progress.
  std::atomic<uint64_t> framesDelivered{0};
};

AudioFrameSource::AudioFrameSource() : sinks_(std::make_unique<Sinks>()) {}
AudioFrameSource::~AudioFrameSource() = default;

uint64_t AudioFrameSource::framesDelivered() const { return sinks_->framesDelivered.load(); }

bool AudioFrameSource::pushFrames(const int16_t* samples, size_t frames, int sampleRate, int channels) {
  if (!samples || frames == 0 || sampleRate < 8000 || sampleRate > 192000 || channels < 1 || channels > 8) return false;
  std::lock_guard<std::mutex> lock(sinks_->mutex);
  for (AudioFrameSink* sink : sinks_->list) sink->onAudioFrame(samples, frames, sampleRate, channels);
  // Counted once per push: 480 frames to three sinks add 480, to none add 0.
  if (!sinks_->list.empty()) sinks_->framesDelivered += frames;
  return true;
}

size_t AudioFrameSource::sinkCount() const {
  std::lock_guard<std::mutex> lock(sinks_->mutex);
  return sinks_->list.size();
}

void AudioFrameSource::addSink(AudioFrameSink* sink) {
  if (!sink) return;
  std::lock_guard<std::mutex> lock(sinks_->mutex);
  if (std::find(sinks_->list.begin(), sinks_->list.end(), sink) == sinks_->list.end()) sinks_->list.push_back(sink);
}

void AudioFrameSource::removeSink(AudioFrameSink* sink) {
  std::lock_guard<std::mutex> lock(sinks_->mutex);
  auto& list = sinks_->list;
  list.erase(std::remove(list.begin(), list.end(), sink), list.end());
}

}  // namespace rtc
