/*
 * Sets volume and mute on a GStreamer element and reports the stream's first packet once. The
 * packet and the observer may come in either order: each is recorded first, then a task on the
 * notify thread checks that both are there.
 */
#include "rtc/AudioReceiveStream.h"

#include <gst/gst.h>

#include <algorithm>

#include "rtc/TaskThread.h"

namespace rtc {

AudioReceiveStream::AudioReceiveStream(std::string mid, GstElement* volume, std::shared_ptr<TaskThread> notify)
    : mid_(std::move(mid)), volume_(static_cast<GstElement*>(gst_object_ref(volume))), notify_(std::move(notify)) {}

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

void AudioReceiveStream::setFirstPacketObserver(std::function<void()> observer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    firstPacket_ = std::move(observer);
  }
  // Covers a packet that came before the observer was set.
  if (arrived_) report();
}

void AudioReceiveStream::packetArrived() {
  // exchange gives the old value, so only the first packet posts a task.
  if (!arrived_.exchange(true)) report();
}

void AudioReceiveStream::report() {
  // The weak pointer keeps a queued task from prolonging the stream's life.
  notify_->post([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    std::function<void()> observer;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      // Both paths may have posted a task; the flag lets only one call through.
      if (self->reported_ || !self->firstPacket_) return;
      self->reported_ = true;
      observer = self->firstPacket_;
    }
    // Called outside the lock, so the observer may itself set another one.
    observer();
  });
}

}  // namespace rtc
