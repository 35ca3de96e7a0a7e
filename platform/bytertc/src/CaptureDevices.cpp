/*
 * Lists cameras and microphones through GStreamer and remembers which ones the user chose. Each
 * enumeration scans again and hands out its own snapshot; the setters also scan again and take
 * only an id found there. The choices and the follow flag share mutex_, which is taken after the
 * setters' scan, so a slow scan does not hold up other callers. camera() and microphone() turn the
 * stored state into the id to use.
 */
#include "CaptureDevices.h"

#include <gst/gst.h>

#include <cstdio>

#include "rtc/GstDeviceList.h"

namespace bytertc {

namespace {

class DeviceCollection : public IDeviceCollection {
 public:
  explicit DeviceCollection(std::vector<CaptureDevices::Device> devices) : devices_(std::move(devices)) {}
  int getCount() override { return int(devices_.size()); }
  int getDevice(int index, char name[kMaxDeviceIdLength], char id[kMaxDeviceIdLength]) override {
    // A null buffer gives -1 too, and neither buffer is written on failure.
    if (index < 0 || index >= getCount() || !name || !id) return -1;
    std::snprintf(name, kMaxDeviceIdLength, "%s", devices_[index].name.c_str());
    std::snprintf(id, kMaxDeviceIdLength, "%s", devices_[index].id.c_str());
    return 0;
  }
  void release() override { delete this; }

 private:
  // Private, so the collection can live only on the heap and ends through release().
  ~DeviceCollection() override = default;
  const std::vector<CaptureDevices::Device> devices_;
};

bool listed(const std::vector<CaptureDevices::Device>& devices, const char* id) {
  if (!id) return false;
  for (const auto& device : devices)
    if (device.id == id) return true;
  return false;
}

}  // namespace

std::vector<CaptureDevices::Device> CaptureDevices::cameras() {
  std::vector<Device> devices;
  rtc::GstDeviceList::visit("Video/Source", [&](GstDevice* device, const std::string& name) {
    const std::string path = rtc::GstDeviceList::devicePath(device);
    // The path serves as the id, so a device without one could not be selected and is left out.
    if (!path.empty()) devices.push_back({path, name});
  });
  // Keeps the list from ever being empty, which camera() relies on when it takes the front.
  if (devices.empty()) devices.push_back({kTestCameraId, "Test Camera"});
  return devices;
}

std::vector<CaptureDevices::Device> CaptureDevices::microphones() {
  std::vector<Device> devices;
  rtc::GstDeviceList::visitProvider("pulsedeviceprovider", "Audio/Source", [&](GstDevice* device,
                                                                              const std::string& name) {
    const std::string internal = rtc::GstDeviceList::stringProperty(device, "internal-name");
    if (!internal.empty()) devices.push_back({internal, name});
  });
  if (devices.empty()) devices.push_back({kTestMicrophoneId, "Test Microphone"});
  return devices;
}

IDeviceCollection* CaptureDevices::enumerateVideoCaptureDevices() { return new DeviceCollection(cameras()); }
IDeviceCollection* CaptureDevices::enumerateAudioCaptureDevices() { return new DeviceCollection(microphones()); }

int CaptureDevices::setVideoCaptureDevice(const char* deviceId) {
  if (!listed(cameras(), deviceId)) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  camera_ = deviceId;
  return 0;
}

int CaptureDevices::setAudioCaptureDevice(const char* deviceId) {
  if (!listed(microphones(), deviceId)) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  microphone_ = deviceId;
  return 0;
}

void CaptureDevices::followSystemCaptureDevice(bool follow) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Leaves microphone_ alone, so a choice made earlier counts again once following stops.
  followSystem_ = follow;
}

std::string CaptureDevices::camera() {
  {
    // The lock ends with this block, before the scan below.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!camera_.empty()) return camera_;
  }
  return cameras().front().id;
}

std::string CaptureDevices::microphone() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Empty means either that the system default is followed or that no microphone was chosen.
  return followSystem_ ? std::string() : microphone_;
}

}  // namespace bytertc
