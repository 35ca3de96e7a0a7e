/*
 * Lists the sound server's audio sources through GStreamer and records from the chosen one, or
 * from a silent test source in dummy mode. Create fixes the mode and the device list for the
 * object's lifetime; SetRecordingDevice picks a source, and StartRecording builds a recorder that
 * feeds the caller's frame source. The mutex covers the chosen device and the recorder, which are
 * the only parts that change.
 */
#include "core/media/audio_device_module.h"

#include <cstring>

#include <gst/gst.h>

#include "rtc/GstDeviceList.h"

namespace velksdk {
namespace {

// Zeroing first and copying at most size - 1 bytes guarantees a terminator: a 200-byte name in a
// 128-byte buffer keeps 127 bytes and a zero. size must be at least 1.
void CopyCut(char* out, size_t size, const std::string& text) {
  std::memset(out, 0, size);
  std::strncpy(out, text.c_str(), size - 1);
}

}  // namespace

std::unique_ptr<AudioDeviceModule> AudioDeviceModule::Create() {
  std::vector<Device> devices;
  // The result, not the device count, decides the mode: a provider that answers with no sources
  // still gives a real module with an empty list.
  const bool server = rtc::GstDeviceList::visitProvider(
      "pulsedeviceprovider", "Audio/Source", [&](GstDevice* device, const std::string& name) {
        const std::string internal = rtc::GstDeviceList::stringProperty(device, "internal-name");
        // The internal name is what pulsesrc later gets as its device, so a source without one is
        // left out.
        if (!internal.empty()) devices.push_back({name, internal});
      });
  return CreateWith(std::move(devices), !server);
}

std::unique_ptr<AudioDeviceModule> AudioDeviceModule::CreateWith(std::vector<Device> devices, bool dummy) {
  return std::unique_ptr<AudioDeviceModule>(new AudioDeviceModule(std::move(devices), dummy));
}

// A dummy module drops the list it is given, so every index is out of range. The list is const,
// which is why it is read without the lock.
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

// Takes effect at the next StartRecording; a recorder already running keeps its source.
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
  // While recording, a further call succeeds without change, and its frame source is ignored.
  if (recorder_) return true;
  if (!into || !gst_init_check(nullptr, nullptr, nullptr)) return false;
  GstElement* source = gst_element_factory_make(dummy_ ? "audiotestsrc" : "pulsesrc", nullptr);
  if (source && dummy_) {
    gst_util_set_object_arg(G_OBJECT(source), "wave", "silence");
    // A live source produces samples at real-time pace instead of as fast as they are taken.
    g_object_set(source, "is-live", TRUE, nullptr);
  } else if (source && !recording_device_.empty()) {
    g_object_set(source, "device", recording_device_.c_str(), nullptr);
  }
  recorder_ = rtc::PcmRecorder::start(source, std::move(into), "velk-microphone");
  return recorder_ != nullptr;
}

void AudioDeviceModule::StopRecording() {
  std::unique_ptr<rtc::PcmRecorder> recorder;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recording() is false from here on, and a second call finds nothing to stop.
    recorder = std::move(recorder_);
  }
  // Stopped outside the lock: the streaming thread may be pushing meanwhile.
  recorder.reset();
}

bool AudioDeviceModule::Recording() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return recorder_ != nullptr;
}

}  // namespace velksdk
