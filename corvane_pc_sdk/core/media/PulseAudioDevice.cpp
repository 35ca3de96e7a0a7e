/*
 * Lists the sound server's microphones and records one of them through a GStreamer pipeline. The
 * order is Init, an optional SetRecordingDevice, InitRecording to build the pipeline and
 * StartRecording to run it; stopping discards the pipeline, so recording again needs InitRecording
 * first. Recorded buffers arrive on a GStreamer thread and go from the appsink callback through
 * deliver to the registered transport. mutex_ guards the device's state, transportMutex_ the
 * transport pointer.
 */
#include "core/media/PulseAudioDevice.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <cstring>

#include "rtc/GstDeviceList.h"
#include "core/engine/Log.h"

namespace corvane {
namespace {

// Limits how long StartRecording, which holds mutex_ meanwhile, waits for the pipeline to start.
constexpr GstClockTime kStateWait = 3 * GST_SECOND;

// strncpy writes no terminator when the text fills the space, so the last byte is set by hand;
// longer names are cut.
void copyName(char out[AudioDeviceModule::kNameSize], const std::string& text) {
  std::strncpy(out, text.c_str(), AudioDeviceModule::kNameSize - 1);
  out[AudioDeviceModule::kNameSize - 1] = '\0';
}

}  // namespace

PulseAudioDevice::PulseAudioDevice() = default;

PulseAudioDevice::~PulseAudioDevice() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The pipeline's callback holds a bare pointer to this object, so the pipeline has to be gone
  // before the members are.
  stopLocked();
}

std::vector<PulseAudioDevice::Source> PulseAudioDevice::listSources() {
  std::vector<Source> sources;
  rtc::GstDeviceList::visitProvider("pulsedeviceprovider", "Audio/Source", [&](GstDevice* device, const std::string& displayName) {
    Source source;
    source.name = displayName;
    source.internalName = rtc::GstDeviceList::stringProperty(device, "internal-name");
    // The returned structure belongs to the caller and is freed below; without one, or without the
    // property, isDefault stays false.
    if (GstStructure* props = gst_device_get_properties(device)) {
      gboolean isDefault = FALSE;
      if (gst_structure_get_boolean(props, "is-default", &isDefault)) source.isDefault = isDefault;
      gst_structure_free(props);
    }
    // Only sources pulsesrc can open by name are of use here.
    if (!source.internalName.empty()) sources.push_back(std::move(source));
  });
  return sources;
}

int32_t PulseAudioDevice::Init() {
  if (!gst_init_check(nullptr, nullptr, nullptr)) return -1;
  // Looks for the plug-in now, so that its absence fails Init and not a later InitRecording.
  GstElementFactory* factory = gst_element_factory_find("pulsesrc");
  if (!factory) return -1;
  gst_object_unref(factory);
  // Probes before taking mutex_, so other calls need not wait for the device monitor.
  std::vector<Source> sources = listSources();
  std::lock_guard<std::mutex> lock(mutex_);
  sources_ = std::move(sources);
  initialized_ = true;
  return 0;
}

// Leaves the source list and the chosen source name in place; only the pipeline and the two flags
// are reset.
int32_t PulseAudioDevice::Terminate() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopLocked();
  initialized_ = false;
  microphoneInitialized_ = false;
  return 0;
}

bool PulseAudioDevice::Initialized() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return initialized_;
}

int32_t PulseAudioDevice::RegisterAudioCallback(AudioTransport* transport) {
  // deliver holds this lock during the transport's call, so once this returns the previous
  // transport gets no more frames. For the same reason a transport must not register from within
  // its own callback.
  std::lock_guard<std::mutex> lock(transportMutex_);
  transport_ = transport;
  return 0;
}

void PulseAudioDevice::deliver(const int16_t* samples, size_t frames) {
  if (frames == 0) return;
  std::lock_guard<std::mutex> lock(transportMutex_);
  if (transport_) transport_->RecordedDataIsAvailable(samples, frames, kChannels, kSampleRate);
}

int16_t PulseAudioDevice::RecordingDevices() {
  // Initialized takes mutex_ itself and the mutex is not recursive, so this check has to precede
  // the lock below.
  if (!Initialized()) return -1;
  // Devices come and go; each count reads the list anew and the names refer to it.
  std::vector<Source> sources = listSources();
  std::lock_guard<std::mutex> lock(mutex_);
  sources_ = std::move(sources);
  return static_cast<int16_t>(sources_.size());
}

// The index refers to the list stored by the last Init or RecordingDevices call.
int32_t PulseAudioDevice::RecordingDeviceName(uint16_t index, char name[kNameSize], char guid[kNameSize]) {
  if (!name) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  if (index >= sources_.size()) return -1;
  copyName(name, sources_[index].name);
  if (guid) copyName(guid, sources_[index].internalName);
  return 0;
}

int32_t PulseAudioDevice::SetRecordingDevice(uint16_t index) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A built pipeline already carries its device name, so a change is refused until recording is
  // stopped.
  if (!initialized_ || index >= sources_.size() || pipeline_) return -1;
  // Keeps the name, not the index, so a later refresh of the list cannot shift the choice to
  // another microphone.
  recordingSource_ = sources_[index].internalName;
  return 0;
}

int32_t PulseAudioDevice::PlayoutIsAvailable(bool* available) {
  if (!available) return -1;
  *available = false;
  return 0;
}

// Answers from the stored list without probing again.
int32_t PulseAudioDevice::RecordingIsAvailable(bool* available) {
  if (!available) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  *available = initialized_ && !sources_.empty();
  return 0;
}

int32_t PulseAudioDevice::InitRecording() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!initialized_) return -1;
  // A second call keeps the existing pipeline and succeeds.
  if (pipeline_) return 0;
  GstElement* pipeline = gst_pipeline_new("corvane-microphone");
  GstElement* source = gst_element_factory_make("pulsesrc", nullptr);
  GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
  GstElement* resample = gst_element_factory_make("audioresample", nullptr);
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  if (!pipeline || !source || !convert || !resample || !sink) {
    // New elements carry a floating reference; taking it over and then releasing it frees
    // whichever ones were made.
    for (GstElement* element : {pipeline, source, convert, resample, sink})
      if (element) gst_object_unref(gst_object_ref_sink(element));
    return -1;
  }
  if (!recordingSource_.empty()) g_object_set(source, "device", recordingSource_.c_str(), nullptr);
  // 10 ms reads, the frame size the encoders work in.
  g_object_set(source, "client-name", "corvane", "latency-time", gint64(10000), "buffer-time", gint64(100000), nullptr);
  // These caps make the convert and resample elements turn the source's own format into the one
  // deliver announces to the transport.
  GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                                      "interleaved", "rate", G_TYPE_INT, kSampleRate, "channels", G_TYPE_INT, kChannels,
                                      nullptr);
  // Without sync off, the sink would hold buffers back until their clock time. The sink keeps its
  // own reference to the caps, so ours can go at once.
  g_object_set(sink, "sync", FALSE, "caps", caps, nullptr);
  gst_caps_unref(caps);
  GstAppSinkCallbacks callbacks{};
  // Runs on the pipeline's streaming thread and must not take mutex_: stopLocked runs with it held
  // and waits for this thread to finish.
  callbacks.new_sample = [](GstAppSink* appsink, gpointer self) {
    if (GstSample* sample = gst_app_sink_pull_sample(appsink)) {
      GstMapInfo map;
      GstBuffer* buffer = gst_sample_get_buffer(sample);
      if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // Converts bytes to frames: 10 ms at 48 kHz mono is 960 bytes, or 480 frames of two bytes.
        static_cast<PulseAudioDevice*>(self)->deliver(reinterpret_cast<const int16_t*>(map.data),
                                                      map.size / (sizeof(int16_t) * kChannels));
        gst_buffer_unmap(buffer, &map);
      }
      gst_sample_unref(sample);
    }
    // Reported even when a buffer could not be read, so one lost buffer does not end the stream.
    return GST_FLOW_OK;
  };
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
  // The bin takes ownership of the elements, so from here on releasing the pipeline releases them
  // too.
  gst_bin_add_many(GST_BIN(pipeline), source, convert, resample, sink, nullptr);
  if (!gst_element_link_many(source, convert, resample, sink, nullptr)) {
    gst_object_unref(pipeline);
    return -1;
  }
  pipeline_ = pipeline;
  return 0;
}

bool PulseAudioDevice::RecordingIsInitialized() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pipeline_ != nullptr;
}

int32_t PulseAudioDevice::StartRecording() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!pipeline_) return -1;
  if (recording_) return 0;
  // Starting may finish asynchronously, so the second call waits for the outcome. Only a reported
  // failure is refused; a change still pending after the wait counts as started.
  if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE ||
      gst_element_get_state(pipeline_, nullptr, nullptr, kStateWait) == GST_STATE_CHANGE_FAILURE) {
    warn("PulseAudioDevice: cannot open source '{}'", recordingSource_);
    // Discards the failed pipeline, which lets the caller choose another device and call
    // InitRecording again.
    stopLocked();
    return -1;
  }
  recording_ = true;
  return 0;
}

int32_t PulseAudioDevice::StopRecording() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopLocked();
  return 0;
}

bool PulseAudioDevice::Recording() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return recording_;
}

// Only sets a flag; the microphone itself is opened by StartRecording.
int32_t PulseAudioDevice::InitMicrophone() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!initialized_) return -1;
  microphoneInitialized_ = true;
  return 0;
}

bool PulseAudioDevice::MicrophoneIsInitialized() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return microphoneInitialized_;
}

std::string PulseAudioDevice::recordingSource() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return recordingSource_;
}

// The caller holds mutex_, but must not hold transportMutex_, which the streaming thread may need
// in order to finish. GStreamer requires the NULL state before the last reference goes.
void PulseAudioDevice::stopLocked() {
  if (!pipeline_) return;
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  gst_object_unref(pipeline_);
  pipeline_ = nullptr;
  recording_ = false;
}

}  // namespace corvane
