#pragma once

#include <cstdint>
#include <mutex>

#include "rtc/AudioFrameSink.h"

typedef struct _GstElement GstElement;

namespace rtc {

// Hands pushed PCM to one sender's appsrc, timestamped on the pipeline's
// running time: consecutive frames follow on sample-exactly, and a gap (the
// recording stopped and began again) starts a new discontinuous run.
class AppsrcAudioFeed : public AudioFrameSink {
 public:
  explicit AppsrcAudioFeed(GstElement* appsrc);
  ~AppsrcAudioFeed() override;
  AppsrcAudioFeed(const AppsrcAudioFeed&) = delete;
  AppsrcAudioFeed& operator=(const AppsrcAudioFeed&) = delete;

  void onAudioFrame(const int16_t* samples, size_t frames, int sampleRate, int channels) override;

 private:
  GstElement* appsrc_;
  std::mutex mutex_;
  int sampleRate_ = 0;
  int channels_ = 0;
  uint64_t next_ = UINT64_MAX;  // GstClockTime of the next frame; none yet
};

}  // namespace rtc
