/*
 * Picks a GStreamer source, PulseAudio or a test tone, and hands it to a recorder that pushes into
 * the given audio source.
 */
#include "MicrophoneCapture.h"

#include <gst/gst.h>

#include "CaptureDevices.h"

namespace bytertc {

std::unique_ptr<MicrophoneCapture> MicrophoneCapture::start(const std::string& device,
                                                            std::shared_ptr<rtc::AudioFrameSource> into) {
  if (!into || !gst_init_check(nullptr, nullptr, nullptr)) return nullptr;
  // An empty device means the tone if the test microphone heads the list; otherwise pulsesrc gets
  // no device name and opens the default input.
  const bool test = device == CaptureDevices::kTestMicrophoneId ||
                    (device.empty() && CaptureDevices::microphones().front().id == CaptureDevices::kTestMicrophoneId);
  GstElement* source = gst_element_factory_make(test ? "audiotestsrc" : "pulsesrc", nullptr);
  // A live test source produces sound in real time instead of as fast as it can.
  if (test && source)
    g_object_set(source, "is-live", TRUE, "volume", 0.1, nullptr);
  else if (!device.empty() && source)
    g_object_set(source, "device", device.c_str(), nullptr);
  std::unique_ptr<MicrophoneCapture> capture(new MicrophoneCapture());
  capture->recorder_ = rtc::PcmRecorder::start(source, std::move(into), "bytertc-microphone");
  if (!capture->recorder_) return nullptr;
  return capture;
}

}  // namespace bytertc
