/*
 * Offers the sound server's sources as recording devices and opens the chosen one in a GStreamer
 * pipeline that ends in a fakesink, which discards the samples. The usual order is Init,
 * SetRecordingDevice, InitRecording, StartRecording. A set pipeline_ means recording is prepared,
 * and recording_ means it was started; StopRecording clears both. mutex_ guards this state, while
 * the device scans run outside it.
 */
#include "core/PulseAudioDevice.h"

#include <gst/gst.h>

#include <cstring>

#include "core/GstDeviceList.h"
#include "core/Log.h"

namespace corvane {
namespace {

constexpr GstClockTime kStateWait = 3 * GST_SECOND;

// The lookup comes first because g_object_get on an unknown property only warns and sets nothing.
// The string it returns is a copy that must be freed here.
std::string stringProperty(GstDevice* device, const char* property) {
  if (!g_object_class_find_property(G_OBJECT_GET_CLASS(device), property)) return {};
  gchar* value = nullptr;
  g_object_get(device, property, &value, nullptr);
  std::string text = value ? value : "";
  g_free(value);
  return text;
}

void copyName(char out[AudioDeviceModule::kNameSize], const std::string& text) {
  // strncpy writes no terminator when the text fills the space, so the last byte is set by hand;
  // longer names are cut.
  std::strncpy(out, text.c_str(), AudioDeviceModule::kNameSize - 1);
  out[AudioDeviceModule::kNameSize - 1] = '\0';
}

}  // namespace

PulseAudioDevice::PulseAudioDevice() = default;

PulseAudioDevice::~PulseAudioDevice() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopLocked();
}

std::vector<PulseAudioDevice::Source> PulseAudioDevice::listSources() {
  std::vector<Source> sources;
  GstDeviceList::visitProvider("pulsedeviceprovider", "Audio/Source", [&](GstDevice* device, const std::string& displayName) {
    Source source;
    source.name = displayName;
    source.internalName = stringProperty(device, "internal-name");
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
  GstElementFactory* factory = gst_element_factory_find("pulsesrc");
  if (!factory) return -1;
  gst_object_unref(factory);
  // Listed before the lock is taken, since a device scan can take time and would hold up the other
  // calls.
  std::vector<Source> sources = listSources();
  std::lock_guard<std::mutex> lock(mutex_);
  sources_ = std::move(sources);
  initialized_ = true;
  return 0;
}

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

int16_t PulseAudioDevice::RecordingDevices() {
  // Initialized takes mutex_ itself and must return before the lock below, as std::mutex is not
  // recursive.
  if (!Initialized()) return -1;
  // Devices come and go; each count reads the list anew and the names refer to it.
  std::vector<Source> sources = listSources();
  std::lock_guard<std::mutex> lock(mutex_);
  sources_ = std::move(sources);
  return static_cast<int16_t>(sources_.size());
}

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
  // An existing pipeline already carries its device name, so a new choice is refused until
  // StopRecording or Terminate removes it.
  if (!initialized_ || index >= sources_.size() || pipeline_) return -1;
  recordingSource_ = sources_[index].internalName;
  return 0;
}

// Playout is reported as absent, yet the call itself succeeds.
int32_t PulseAudioDevice::PlayoutIsAvailable(bool* available) {
  if (!available) return -1;
  *available = false;
  return 0;
}

int32_t PulseAudioDevice::RecordingIsAvailable(bool* available) {
  if (!available) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  *available = initialized_ && !sources_.empty();
  return 0;
}

int32_t PulseAudioDevice::InitRecording() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!initialized_) return -1;
  if (pipeline_) return 0;
  GstElement* pipeline = gst_pipeline_new("corvane-microphone");
  GstElement* source = gst_element_factory_make("pulsesrc", nullptr);
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  if (!pipeline || !source || !sink) {
    if (pipeline) gst_object_unref(pipeline);
    if (source) gst_object_unref(source);
    if (sink) gst_object_unref(sink);
    return -1;
  }
  // With no device chosen, pulsesrc keeps its default source.
  if (!recordingSource_.empty()) g_object_set(source, "device", recordingSource_.c_str(), nullptr);
  g_object_set(source, "client-name", "corvane", nullptr);
  g_object_set(sink, "sync", FALSE, nullptr);
  // The bin takes over both elements here, so from now on releasing the pipeline releases them
  // too; before this, each has to be released by itself.
  gst_bin_add_many(GST_BIN(pipeline), source, sink, nullptr);
  if (!gst_element_link(source, sink)) {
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
  // PLAYING may be reached asynchronously, so get_state waits up to 3 seconds for a late failure.
  // Only FAILURE counts as an error: a wait that runs out still ends with recording_ true.
  if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE ||
      gst_element_get_state(pipeline_, nullptr, nullptr, kStateWait) == GST_STATE_CHANGE_FAILURE) {
    warn("PulseAudioDevice: cannot open source '{}'", recordingSource_);
    // Drops the pipeline as well, so a retry has to begin with InitRecording.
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

// Call with mutex_ held. GStreamer wants an element in the NULL state before its last reference
// goes, hence the order. Without a pipeline it does nothing, so stopping twice is harmless.
void PulseAudioDevice::stopLocked() {
  if (!pipeline_) return;
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  gst_object_unref(pipeline_);
  pipeline_ = nullptr;
  recording_ = false;
}

}  // namespace corvane
