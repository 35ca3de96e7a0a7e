/*
 * Wraps PCM in timestamped buffers and pushes them into an appsrc. Each call holds the mutex from
 * reading the clock to the push, so buffers enter in timestamp order within a run. The expected
 * start of the next frame is carried from call to call; frames that arrive while there is no
 * running time are dropped.
 */
#include "AppsrcAudioFeed.h"

#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>

namespace rtc {
namespace {

// Further off than this from the running time, a frame starts a new run.
constexpr GstClockTime kResyncAfter = 80 * GST_MSECOND;

}  // namespace

AppsrcAudioFeed::AppsrcAudioFeed(GstElement* appsrc) : appsrc_(static_cast<GstElement*>(gst_object_ref(appsrc))) {}

AppsrcAudioFeed::~AppsrcAudioFeed() { gst_object_unref(appsrc_); }

void AppsrcAudioFeed::onAudioFrame(const int16_t* samples, size_t frames, int sampleRate, int channels) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Before the sender plays there is no running time and nobody to hear it.
  const GstClockTime now = gst_element_get_current_running_time(appsrc_);
  if (!GST_CLOCK_TIME_IS_VALID(now)) return;
  if (sampleRate != sampleRate_ || channels != channels_) {
    GstAudioInfo info;
    gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_S16, sampleRate, channels, nullptr);
    GstCaps* caps = gst_audio_info_to_caps(&info);
    gst_app_src_set_caps(GST_APP_SRC(appsrc_), caps);
    gst_caps_unref(caps);
    sampleRate_ = sampleRate;
    channels_ = channels;
    // Forgetting the expected time makes the first buffer of the new format start a discontinuous
    // run.
    next_ = GST_CLOCK_TIME_NONE;
  }
  bool discont = false;
  // Clock times are unsigned, so the smaller is taken from the larger. With 500 ms expected, a
  // frame at 560 ms is still stamped 500, but one at 600 ms restarts there.
  if (!GST_CLOCK_TIME_IS_VALID(next_) || (next_ > now ? next_ - now : now - next_) > kResyncAfter) {
    next_ = now;
    discont = true;
  }
  const size_t bytes = frames * static_cast<size_t>(channels) * sizeof(int16_t);
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
  gst_buffer_fill(buffer, 0, samples, bytes);
  // A frame is one sample per channel: 480 frames at 48000 Hz last 10 ms, whatever the channel
  // count.
  const GstClockTime duration = gst_util_uint64_scale_int(frames, GST_SECOND, sampleRate);
  GST_BUFFER_PTS(buffer) = next_;
  GST_BUFFER_DURATION(buffer) = duration;
  if (discont) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
  next_ += duration;
  gst_app_src_push_buffer(GST_APP_SRC(appsrc_), buffer);  // takes the buffer
}

}  // namespace rtc
