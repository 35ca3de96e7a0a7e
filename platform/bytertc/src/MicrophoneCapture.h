#pragma once

#include <memory>
#include <string>

#include "rtc/AudioFrameSource.h"
#include "rtc/PcmRecorder.h"

namespace bytertc {

// Records one PulseAudio source (or the system's default input; a tone for
// the test microphone) and pushes 48 kHz mono PCM into an audio source of the
// WebRTC layer. The microphone is open from start to destruction.
class MicrophoneCapture {
 public:
  // device: the source's name, empty for the default. Null when it cannot record.
  // Without a microphone of the machine, the default is the test microphone.
  static std::unique_ptr<MicrophoneCapture> start(const std::string& device,
                                                  std::shared_ptr<rtc::AudioFrameSource> into);

  ~MicrophoneCapture() = default;
  MicrophoneCapture(const MicrophoneCapture&) = delete;
  MicrophoneCapture& operator=(const MicrophoneCapture&) = delete;

 private:
  MicrophoneCapture() = default;

  std::unique_ptr<rtc::PcmRecorder> recorder_;
};

}  // namespace bytertc
