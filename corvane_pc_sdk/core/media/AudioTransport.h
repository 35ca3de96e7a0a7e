#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

// Where an audio device delivers what it records: frames × channels signed
// 16-bit samples, interleaved. Called on the device's recording thread; must
// not block.
class AudioTransport {
 public:
  virtual ~AudioTransport() = default;
  virtual int32_t RecordedDataIsAvailable(const int16_t* samples, size_t frames, size_t channels,
                                          uint32_t sampleRate) = 0;
};

}  // namespace corvane
