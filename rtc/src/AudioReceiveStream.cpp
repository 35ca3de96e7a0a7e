#include "rtc/AudioReceiveStream.h"

#include <gst/gst.h>

#include <algorithm>

namespace rtc {

AudioReceiveStream::AudioReceiveStream(std::string mid, GstElement* volume)
    : mid_(std::move(mid)), volume_(static_cast<GstElement*>(gst_object_ref(volume))) {}

AudioReceiveStream::~AudioReceiveStream() { gst_object_unref(volume_); }

void AudioReceiveStream::setVolume(double volume) {
  g_object_set(volume_, "volume", std::clamp(volume, 0.0, 10.0), nullptr);
}

double AudioReceiveStream::volume() const {
  gdouble value = 1.0;
  g_object_get(volume_, "volume", &value, nullptr);
  return value;
}

void AudioReceiveStream::setMuted(bool muted) { g_object_set(volume_, "mute", muted, nullptr); }

bool AudioReceiveStream::muted() const {
  gboolean value = FALSE;
  g_object_get(volume_, "mute", &value, nullptr);
  return value;
}

}  // namespace rtc
