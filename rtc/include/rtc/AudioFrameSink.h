#pragma once

#include <cstddef>
#include <cstdint>

namespace rtc {

// Receives recorded PCM: frames × channels signed 16-bit samples, interleaved.
// Called on the recording thread; must not block.
class AudioFrameSink {
 public:
  virtual ~AudioFrameSink() = default;
  virtual void onAudioFrame(const int16_t* samples, size_t frames, int sampleRate, int channels) = 0;
};

}  // namespace rtc
