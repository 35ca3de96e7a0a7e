#include "core/media/audio_device_module.h"

#include <cstring>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include "rtc/GstDeviceList.h"

namespace velksdk {
namespace {

constexpr int kRate = 48000;

GstFlowReturn OnSample(GstAppSink* sink, gpointer data) {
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

void CopyCut(char* out, size_t size, const std::string& text) {
  std::memset(out, 0, size);
  std::strncpy(out, text.c_str(), size - 1);
}

}  // namespace

std::unique_ptr<AudioDeviceModule> AudioDeviceModule::Create() {
  std::vector<Device> devices;
  const bool server = rtc::GstDeviceList::visitProvider(
      "pulsedeviceprovider", "Audio/Source", [&](GstDevice* device, const std::string& name) {
        const std::string internal = rtc::GstDeviceList::stringProperty(device, "internal-name");
        if (!internal.empty()) devices.push_back({name, internal});
      });
  return CreateWith(std::move(devices), !server);
}

std::unique_ptr<AudioDeviceModule> AudioDeviceModule::CreateWith(std::vector<Device> devices, bool dummy) {
  return std::unique_ptr<AudioDeviceModule>(new AudioDeviceModule(std::move(devices), dummy));
}

AudioDeviceModule::AudioDeviceModule(std::vector<Device> devices, bool dummy)
    : dummy_(dummy), devices_(dummy ? std::vector<Device>{} : std::move(devices)) {}

AudioDeviceModule::~AudioDeviceModule() { StopRecording(); }

int16_t AudioDeviceModule::RecordingDevices() const { return static_cast<int16_t>(devices_.size()); }

int32_t AudioDeviceModule::RecordingDeviceName(uint16_t index, char name[kAdmMaxDeviceNameSize],
                                               char guid[kAdmMaxGuidSize]) const {
  if (index >= devices_.size() || !name || !guid) return -1;
  CopyCut(name, kAdmMaxDeviceNameSize, devices_[index].name);
  CopyCut(guid, kAdmMaxGuidSize, devices_[index].unique_id);
  return 0;
}

int32_t AudioDeviceModule::SetRecordingDevice(uint16_t index) {
  if (index >= devices_.size()) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  recording_device_ = devices_[index].unique_id;
  return 0;
}

std::string AudioDeviceModule::RecordingDevice() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return recording_device_;
}

bool AudioDeviceModule::StartRecording(std::shared_ptr<rtc::AudioFrameSource> into) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pipeline_) return true;
  if (!into || !gst_init_check(nullptr, nullptr, nullptr)) return false;
  GstElement* source = gst_element_factory_make(dummy_ ? "audiotestsrc" : "pulsesrc", nullptr);
  GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
  GstElement* resample = gst_element_factory_make("audioresample", nullptr);
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  if (!source || !convert || !resample || !sink) {
    for (GstElement* element : {source, convert, resample, sink})
      if (element) gst_object_unref(element);
    return false;
  }
  if (dummy_) {
    gst_util_set_object_arg(G_OBJECT(source), "wave", "silence");
    g_object_set(source, "is-live", TRUE, nullptr);
  } else if (!recording_device_.empty()) {
    g_object_set(source, "device", recording_device_.c_str(), nullptr);
  }
  GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT, kRate,
                                      "channels", G_TYPE_INT, 1, "layout", G_TYPE_STRING, "interleaved", nullptr);
  g_object_set(sink, "caps", caps, "sync", FALSE, nullptr);
  gst_caps_unref(caps);
  into_ = std::move(into);
  GstAppSinkCallbacks callbacks = {};
  callbacks.new_sample = &OnSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, into_.get(), nullptr);
  pipeline_ = gst_pipeline_new("velk-microphone");
  gst_bin_add_many(GST_BIN(pipeline_), source, convert, resample, sink, nullptr);
  if (!gst_element_link_many(source, convert, resample, sink, nullptr) ||
      gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
    into_.reset();
    return false;
  }
  return true;
}

void AudioDeviceModule::StopRecording() {
  GstElement* pipeline = nullptr;
  std::shared_ptr<rtc::AudioFrameSource> into;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pipeline = pipeline_;
    pipeline_ = nullptr;
    into = std::move(into_);
  }
  if (!pipeline) return;
  // The NULL state joins the streaming thread, so no push follows.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
}

bool AudioDeviceModule::Recording() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pipeline_ != nullptr;
}

}  // namespace velksdk
