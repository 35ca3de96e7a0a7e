#include "MicrophoneCapture.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include "CaptureDevices.h"

namespace bytertc {

namespace {

constexpr int kRate = 48000;

GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_EOS;
  GstMapInfo map;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    static_cast<rtc::AudioFrameSource*>(data)->pushFrames(reinterpret_cast<const int16_t*>(map.data),
                                                          map.size / sizeof(int16_t), kRate, 1);
    gst_buffer_unmap(buffer, &map);
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

}  // namespace

std::unique_ptr<MicrophoneCapture> MicrophoneCapture::start(const std::string& device,
                                                            std::shared_ptr<rtc::AudioFrameSource> into) {
  if (!into || !gst_init_check(nullptr, nullptr, nullptr)) return nullptr;
  const bool test = device == CaptureDevices::kTestMicrophoneId ||
                    (device.empty() && CaptureDevices::microphones().front().id == CaptureDevices::kTestMicrophoneId);
  GstElement* source = gst_element_factory_make(test ? "audiotestsrc" : "pulsesrc", nullptr);
  GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
  GstElement* resample = gst_element_factory_make("audioresample", nullptr);
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  std::unique_ptr<MicrophoneCapture> capture(new MicrophoneCapture(std::move(into)));
  capture->pipeline_ = gst_pipeline_new("bytertc-microphone");
  if (!source || !convert || !resample || !sink) {
    for (GstElement* element : {source, convert, resample, sink})
      if (element) gst_object_unref(element);
    return nullptr;
  }
  if (test && source)
    g_object_set(source, "is-live", TRUE, "volume", 0.1, nullptr);
  else if (!device.empty() && source)
    g_object_set(source, "device", device.c_str(), nullptr);
  GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT, kRate,
                                      "channels", G_TYPE_INT, 1, "layout", G_TYPE_STRING, "interleaved", nullptr);
  g_object_set(sink, "caps", caps, "sync", FALSE, nullptr);
  gst_caps_unref(caps);
  GstAppSinkCallbacks callbacks = {};
  callbacks.new_sample = &onSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, capture->into_.get(), nullptr);
  gst_bin_add_many(GST_BIN(capture->pipeline_), source, convert, resample, sink, nullptr);
  if (!gst_element_link_many(source, convert, resample, sink, nullptr) ||
      gst_element_set_state(capture->pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
    return nullptr;
  return capture;
}

MicrophoneCapture::~MicrophoneCapture() {
  if (!pipeline_) return;
  // The NULL state joins the streaming thread, so no push follows.
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  gst_object_unref(pipeline_);
}

}  // namespace bytertc
