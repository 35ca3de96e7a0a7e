#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "rtc/AudioFrameSink.h"

namespace rtc {

// Local audio the application records itself and pushes here, so this layer
// never opens a microphone of its own. Every sender the source is attached to
// (AudioSourceConfig::source) sends what is pushed; pushed while nothing is
// attached, it is dropped. Rate and channels may change from one push to the next.
class AudioFrameSource {
 public:
  AudioFrameSource();
  ~AudioFrameSource();
  AudioFrameSource(const AudioFrameSource&) = delete;
  AudioFrameSource& operator=(const AudioFrameSource&) = delete;

  // Any thread. frames: samples per channel. False for an empty or malformed
  // frame (rate outside 8000..192000, channels outside 1..8).
  bool pushFrames(const int16_t* samples, size_t frames, int sampleRate, int channels);
  // Frames handed to at least one sink so far.
  uint64_t framesDelivered() const;
  size_t sinkCount() const;

  // Used by the layer. removeSink returns once no push runs into that sink.
  void addSink(AudioFrameSink* sink);
  void removeSink(AudioFrameSink* sink);

 private:
  struct Sinks;
  const std::unique_ptr<Sinks> sinks_;
};

}  // namespace rtc
