#pragma once

#include <memory>

#include "rtc/AudioFrameSource.h"

typedef struct _GstElement GstElement;

namespace rtc {

// Plays a GStreamer audio source element that the caller chose (and so
// opened) and pushes what it records, as 48 kHz mono 16-bit PCM, into an
// audio frame source.
class PcmRecorder {
 public:
  static constexpr int kSampleRate = 48000;

  // source: taken over. Null when it cannot play (the source is then released).
  static std::unique_ptr<PcmRecorder> start(GstElement* source, std::shared_ptr<AudioFrameSource> into,
                                            const char* name);
  // Stops the pipeline first: no push follows.
  ~PcmRecorder();

  PcmRecorder(const PcmRecorder&) = delete;
  PcmRecorder& operator=(const PcmRecorder&) = delete;

 private:
  explicit PcmRecorder(std::shared_ptr<AudioFrameSource> into) : into_(std::move(into)) {}

  const std::shared_ptr<AudioFrameSource> into_;
  GstElement* pipeline_ = nullptr;
};

}  // namespace rtc
