/*
 * Lists cameras through GStreamer, adds a test camera when needed, and picks a format and rate for
 * capture. MacOrderedCaptureDevices makes the base list, without duplicates and sorted, and
 * MacListVideoCaptureDevices copies ids and names from it in the same order, so an index fits both
 * while the devices stay the same. Access is judged apart from this, by opening the /dev/video
 * nodes, and does not filter the list.
 */
#include "core/media/CameraDevices.h"

#include <fcntl.h>
#include <gst/gst.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "rtc/GstDeviceList.h"
#include "core/engine/Log.h"
#include "corvane/CameraAccess.h"

namespace corvane {
namespace {

// Reduces a frame rate to one number, the highest it allows: 30000/1001 gives about 29.97, a range
// its upper end, and a list the best of its entries by recursion. Another type or a zero
// denominator gives 0, which captureFrameRate takes as unknown.
double fractionValue(const GValue* value) {
  if (GST_VALUE_HOLDS_FRACTION(value)) {
    int denominator = gst_value_get_fraction_denominator(value);
    return denominator ? double(gst_value_get_fraction_numerator(value)) / denominator : 0;
  }
  if (GST_VALUE_HOLDS_FRACTION_RANGE(value)) return fractionValue(gst_value_get_fraction_range_max(value));
  if (GST_VALUE_HOLDS_LIST(value)) {
    double best = 0;
    for (guint i = 0; i < gst_value_list_get_size(value); ++i)
      best = std::max(best, fractionValue(gst_value_list_get_value(value, i)));
    return best;
  }
  return 0;
}

// A range gives its upper end. A missing field or another type gives 0, which makes formatsOf skip
// the structure.
int sideValue(const GValue* value) {
  if (!value) return 0;
  if (G_VALUE_HOLDS_INT(value)) return g_value_get_int(value);
  if (GST_VALUE_HOLDS_INT_RANGE(value)) return gst_value_get_int_range_max(value);
  return 0;
}

// One entry per size, with the best rate any of its pixel formats offers.
std::vector<CaptureFormat> formatsOf(GstCaps* caps) {
  std::vector<CaptureFormat> formats;
  for (guint i = 0; caps && i < gst_caps_get_size(caps); ++i) {
    const GstStructure* s = gst_caps_get_structure(caps, i);
    CaptureFormat format{sideValue(gst_structure_get_value(s, "width")),
                         sideValue(gst_structure_get_value(s, "height")), 0};
    if (format.width < 1 || format.height < 1) continue;
    if (const GValue* rate = gst_structure_get_value(s, "framerate")) format.maxFps = fractionValue(rate);
    auto same = std::find_if(formats.begin(), formats.end(), [&](const CaptureFormat& f) {
      return f.width == format.width && f.height == format.height;
    });
    // Formats are merged by size: 1280x720 at 10 in one pixel format and at 30 in another leaves
    // one entry with 30.
    if (same == formats.end()) formats.push_back(format);
    else same->maxFps = std::max(same->maxFps, format.maxFps);
  }
  return formats;
}

std::vector<CaptureDevice> v4l2Cameras() {
  std::vector<CaptureDevice> cameras;
  rtc::GstDeviceList::visit("Video/Source", [&](GstDevice* device, const std::string& displayName) {
    CaptureDevice camera;
    camera.uniqueId = rtc::GstDeviceList::devicePath(device);
    camera.name = displayName;
    camera.deviceType = "v4l2";
    // The caps come with a reference of their own, or null. It is dropped only after formatsOf has
    // read the structures, which belong to the caps.
    GstCaps* caps = gst_device_get_caps(device);
    camera.formats = formatsOf(caps);
    if (caps) gst_caps_unref(caps);
    cameras.push_back(std::move(camera));
  });
  return cameras;
}

CaptureDevice testCamera() {
  return {kTestCameraId, kTestCameraName, "test", {{1280, 720, 30}, {640, 360, 30}, {640, 480, 30}}};
}

bool testCameraForced() {
  const char* env = std::getenv("CORVANE_TEST_CAMERA");
  return env && std::strcmp(env, "1") == 0;
}

}  // namespace

const char* authorizationName(int status) {
  switch (status) {
    case kNotDetermined: return "NotDetermined";
    case kRestricted: return "Restricted";
    case kDenied: return "Denied";
    case kAuthorized: return "Authorized";
    default: return "Unknown";
  }
}

int cameraAuthorizationStatus() {
  // Device numbers can have gaps, so a missing node is skipped and does not end the scan.
  for (int n = 0; n < 64; ++n) {
    const std::string path = "/dev/video" + std::to_string(n);
    if (access(path.c_str(), F_OK) != 0) continue;
    // The descriptor is only a probe for permission and is closed at once; O_NONBLOCK keeps the
    // open from waiting on the device.
    int fd = open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd >= 0) {
      close(fd);
      continue;
    }
    // Other errors, such as a busy device, say nothing about permission, so the scan goes on. One
    // refused node is enough for kDenied, even when others opened.
    if (errno == EACCES || errno == EPERM) return kDenied;
  }
  return kAuthorized;
}

std::optional<std::vector<CaptureDevice>> MacOrderedCaptureDevices() {
  std::vector<CaptureDevice> ordered;
  std::set<std::string> seen;
  for (auto& camera : v4l2Cameras()) {
    // insert reports false for an id already seen, so the first device with that id is kept.
    if (camera.uniqueId.empty() || !seen.insert(camera.uniqueId).second) continue;
    ordered.push_back(std::move(camera));
  }
  // Added before the sort, so the test camera takes its place by name and is not always last.
  if (ordered.empty() || testCameraForced()) ordered.push_back(testCamera());
  std::sort(ordered.begin(), ordered.end(), [](const CaptureDevice& a, const CaptureDevice& b) {
    // std::sort is not stable, so the id decides between cameras of the same name and keeps their
    // indexes repeatable.
    return a.name != b.name ? a.name < b.name : a.uniqueId < b.uniqueId;
  });
  return ordered;
}

std::vector<DeviceInfo> MacListVideoCaptureDevices() {
  debug("MacListVideoCaptureDevices: begin\n");
  const int status = cameraAuthorizationStatus();
  debug("MacListVideoCaptureDevices: camera authorizationStatus={} ({})\n", status, authorizationName(status));
  // A refusal is only logged; the list is still built and returned.
  if (status == kRestricted || status == kDenied)
    warn("MacListVideoCaptureDevices: camera denied/restricted; check Privacy -> Camera and NSCameraUsageDescription\n");
  std::vector<DeviceInfo> list;
  auto ordered = MacOrderedCaptureDevices();
  if (!ordered) {
    error("MacListVideoCaptureDevices: ordered device list is nil\n");
    return list;
  }
  if (ordered->empty()) {
    warn("MacListVideoCaptureDevices: AVCaptureDeviceDiscoverySession returned no devices\n");
    return list;
  }
  struct utsname system = {};
  uname(&system);
  info("MacListVideoCaptureDevices: macOS {}, {} device(s)\n", system.release, ordered->size());
  for (size_t i = 0; i < ordered->size(); ++i) {
    const CaptureDevice& camera = (*ordered)[i];
    info("MacListVideoCaptureDevices: [{}] name={} uniqueID={} type={} model={}\n", i, camera.name,
         camera.uniqueId, camera.deviceType, camera.deviceType);
    list.push_back({camera.uniqueId, camera.name});
  }
  debug("MacListVideoCaptureDevices: done, returned {} device(s)\n", list.size());
  return list;
}

int chooseCaptureFormat(const std::vector<CaptureFormat>& formats, int width, int height) {
  if (formats.empty()) return -1;
  int best = 0;
  // -1 means that no format was measured yet, as a real distance is 0 or more. For 800x600 and the
  // test camera's formats, the distances are 600, 400 and 280, so index 2 is chosen.
  long bestDistance = -1;
  for (size_t i = 0; i < formats.size(); ++i) {
    long distance = std::labs(long(formats[i].width) - width) + std::labs(long(formats[i].height) - height);
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
    }
  }
  return best;
}

int captureFrameRate(const CaptureFormat& format, int fps) {
  if (format.maxFps <= 0) return fps;
  // Rounding takes 29.97 to 30, where a plain cast would give 29. With that format, a request for
  // 60 gives 30 and one for 15 stays 15.
  return std::min(static_cast<int>(std::lround(format.maxFps)), fps);
}

void MacRequestCameraAccess(std::function<void(bool)> callback) {
  if (!callback) return;
  // Answered on the default main context, like an answer on the main queue.
  auto* pending = new std::function<void(bool)>(std::move(callback));
  // The idle source owns pending: G_SOURCE_REMOVE ends it after one call, and the destroy function
  // then deletes the callback. The answer comes only once a loop runs the default main context.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        auto* answer = static_cast<std::function<void(bool)>*>(data);
        // The caller of this lambda is GLib's C code, which an exception must not pass through.
        try {
          (*answer)(cameraAuthorizationStatus() == kAuthorized);
        } catch (...) {
        }
        return G_SOURCE_REMOVE;
      },
      pending, [](gpointer data) { delete static_cast<std::function<void(bool)>*>(data); });
}

}  // namespace corvane
