#pragma once

#include <memory>

#include "core/media/AudioTransport.h"
#include "rtc/AudioFrameSource.h"

namespace corvane {

// The microphone as the WebRTC layer sees it: what a recording gate lets
// through goes to the one frame source that every local audio track of that
// gate sends, so no sender opens the microphone of its own.
class MicrophoneSource : public AudioTransport {
 public:
  MicrophoneSource() : frames_(std::make_shared<rtc::AudioFrameSource>()) {}

  const std::shared_ptr<rtc::AudioFrameSource>& frames() const { return frames_; }

  int32_t RecordedDataIsAvailable(const int16_t* samples, size_t frames, size_t channels,
                                  uint32_t sampleRate) override {
    return frames_->pushFrames(samples, frames, static_cast<int>(sampleRate), static_cast<int>(channels)) ? 0 : -1;
  }

 private:
  const std::shared_ptr<rtc::AudioFrameSource> frames_;
};

}  // namespace corvane
