/*
 * Runs a small pipeline of its own that turns a source element's audio into 16-bit mono at a fixed
 * rate and pushes it into an AudioFrameSource. start links and plays the chain, onSample then runs
 * on the streaming thread for each sample, and destroying the recorder stops it.
 */
#include "rtc/PcmRecorder.h"

#include <initializer_list>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

namespace rtc {
namespace {

GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
  GstSample* sample = gst_app_sink_pull_sample(sink);
  // No sample comes at the end of the stream or once the sink has stopped.
  if (!sample) return GST_FLOW_EOS;
  GstMapInfo map;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    // With one channel a frame is one 2-byte sample, so 960 bytes are 480 frames.
    static_cast<AudioFrameSource*>(data)->pushFrames(reinterpret_cast<const int16_t*>(map.data),
                                                     map.size / sizeof(int16_t), PcmRecorder::kSampleRate, 1);
    gst_buffer_unmap(buffer, &map);
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

}  // namespace

// Takes over source in the failure paths below too, so the caller must not use it after a null
// return.
std::unique_ptr<PcmRecorder> PcmRecorder::start(GstElement* source, std::shared_ptr<AudioFrameSource> into,
                                                const char* name) {
  if (!source) return nullptr;
  GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
  GstElement* resample = gst_element_factory_make("audioresample", nullptr);
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  if (!into || !convert || !resample || !sink) {
    // New elements have a floating reference; sinking it first makes it ours, and the unref then
    // frees the element.
    for (GstElement* element : {source, convert, resample, sink})
      if (element) gst_object_unref(gst_object_ref_sink(element));
    return nullptr;
  }
  GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT,
                                      kSampleRate, "channels", G_TYPE_INT, 1, "layout", G_TYPE_STRING,
                                      "interleaved", nullptr);
  // Without sync, samples come as soon as they are converted instead of at their clock time.
  g_object_set(sink, "caps", caps, "sync", FALSE, nullptr);
  gst_caps_unref(caps);
  std::unique_ptr<PcmRecorder> recorder(new PcmRecorder(std::move(into)));
  GstAppSinkCallbacks callbacks = {};
  callbacks.new_sample = &onSample;
  // The callback gets a raw pointer, which stays valid because into_ is released only after the
  // destructor has stopped the pipeline.
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, recorder->into_.get(), nullptr);
  recorder->pipeline_ = gst_pipeline_new(name);
  gst_bin_add_many(GST_BIN(recorder->pipeline_), source, convert, resample, sink, nullptr);
  // The pipeline owns the four elements by now, so the early return frees them through the
  // recorder's destructor.
  if (!gst_element_link_many(source, convert, resample, sink, nullptr) ||
      gst_element_set_state(recorder->pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
    return nullptr;
  return recorder;
}

PcmRecorder::~PcmRecorder() {
  if (!pipeline_) return;
  // The NULL state joins the streaming thread, so no push follows.
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  gst_object_unref(pipeline_);
}

}  // namespace rtc
