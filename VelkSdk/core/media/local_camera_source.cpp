/*
 * Turns the cameras GStreamer reports, and the sizes and rates they offer, into one capture
 * description for the session. ListCameras collects the devices, StartWith picks a camera, ranks
 * its formats against the requested size and chooses a frame rate. The result is stored as a
 * VideoSourceConfig that GetVideoTrackSource hands out until Stop clears it. No device is opened
 * for capture here. The mutex guards the running flag and the stored description, which are set
 * and cleared together.
 */
#include "core/media/local_camera_source.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <gst/gst.h>

#include "logger/log_utils.h"
#include "rtc/GstDeviceList.h"

namespace velksdk {
namespace {

// Flattens a fraction, or a list of them by recursion, into decimal rates: 30000/1001 becomes
// about 29.97. Null, other value types and zero denominators add nothing.
std::vector<double> FractionsOf(const GValue* value) {
  std::vector<double> out;
  if (!value) return out;
  if (GST_VALUE_HOLDS_FRACTION(value)) {
    const int d = gst_value_get_fraction_denominator(value);
    if (d != 0) out.push_back(static_cast<double>(gst_value_get_fraction_numerator(value)) / d);
  } else if (GST_VALUE_HOLDS_LIST(value)) {
    for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
      auto more = FractionsOf(gst_value_list_get_value(value, i));
      out.insert(out.end(), more.begin(), more.end());
    }
  }
  return out;
}

// A fraction range becomes one entry with both ends, while a list of 15/1 and 30/1 becomes {15,15}
// and {30,30}. A missing field gives an empty list, which SelectBestFps handles.
std::vector<LocalCameraSource::FrameRateRange> RatesOf(const GstStructure* s) {
  std::vector<LocalCameraSource::FrameRateRange> rates;
  const GValue* value = gst_structure_get_value(s, "framerate");
  if (value && GST_VALUE_HOLDS_FRACTION_RANGE(value)) {
    const auto lo = FractionsOf(gst_value_get_fraction_range_min(value));
    const auto hi = FractionsOf(gst_value_get_fraction_range_max(value));
    if (!lo.empty() && !hi.empty()) rates.push_back({lo[0], hi[0]});
    return rates;
  }
  for (double fps : FractionsOf(value)) rates.push_back({fps, fps});
  return rates;
}

// Fixed sizes only: a camera that offers ranges is asked for the request itself.
void AddFormats(GstCaps* caps, LocalCameraSource::Camera& camera) {
  if (!caps) return;
  for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
    const GstStructure* s = gst_caps_get_structure(caps, i);
    LocalCameraSource::CameraFormat format;
    // The integer lookup fails when a field is missing or holds a range or list, which is how
    // sizes that are not fixed get skipped.
    if (!gst_structure_get_int(s, "width", &format.width) || !gst_structure_get_int(s, "height", &format.height))
      continue;
    const char* name = gst_structure_get_name(s);
    const char* raw = gst_structure_get_string(s, "format");
    // The format string is null when the field is absent or is not a single string. JPEG caps are
    // then named "MJPG" and others get an empty name, which ScoreFormat treats like any layout
    // other than NV12. The text is copied, so it survives the release of the caps.
    format.pixel_format = raw ? raw : (name && std::string(name) == "image/jpeg" ? "MJPG" : "");
    format.frame_rates = RatesOf(s);
    camera.formats.push_back(std::move(format));
  }
}

// Stands in when no real camera is usable. Its sizes are all NV12, so only the distance to the
// requested size ranks them.
LocalCameraSource::Camera TestCamera() {
  LocalCameraSource::Camera camera{"Velk Test Camera", LocalCameraSource::kTestCameraId, {}};
  for (auto [w, h] : {std::pair{640, 480}, {1280, 720}, {320, 240}})
    camera.formats.push_back({w, h, "NV12", {{1, 30}}});
  return camera;
}

}  // namespace

LocalCameraSource::LocalCameraSource(const std::string& sessionId)
    : SessionComponentBase("LocalCameraSource", sessionId) {
  LogUtils::d(log_tag_, "Creating LocalCameraSource (GStreamer)");
}

LocalCameraSource::~LocalCameraSource() {
  Stop();
  LogUtils::d(log_tag_, "Destroyed LocalCameraSource");
}

std::vector<LocalCameraSource::Camera> LocalCameraSource::ListCameras() {
  std::vector<Camera> cameras;
  rtc::GstDeviceList::visit("Video/Source", [&](GstDevice* device, const std::string& name) {
    Camera camera;
    camera.name = name;
    camera.unique_id = rtc::GstDeviceList::devicePath(device);
    if (camera.unique_id.empty()) return;  // not one the sender can open
    GstCaps* caps = gst_device_get_caps(device);
    AddFormats(caps, camera);
    // gst_device_get_caps returns a reference that belongs to the caller, so it is released once
    // the formats have been copied.
    if (caps) gst_caps_unref(caps);
    cameras.push_back(std::move(camera));
  });
  // Devices without a path were skipped above, so the test camera also appears when those were the
  // only ones. The list is therefore never empty.
  if (cameras.empty()) cameras.push_back(TestCamera());
  return cameras;
}

std::vector<VideoDeviceInfo> LocalCameraSource::GetAvailableDevices() {
  std::vector<VideoDeviceInfo> devices;
  for (const Camera& camera : ListCameras()) {
    VideoDeviceInfo info{camera.name, camera.unique_id, {}};
    for (const auto& format : camera.formats) info.AddCapability({format.width, format.height});
    devices.push_back(std::move(info));
  }
  return devices;
}

// Lower is better. For a 1280x720 request, NV12 at 640x480 scores 640 + 240 = 880, while MJPG at
// exactly 1280x720 scores 10000, so the smaller NV12 size wins.
int LocalCameraSource::ScoreFormat(const CameraFormat& format, int width, int height) {
  const int distance = std::abs(format.width - width) + std::abs(format.height - height);
  return distance + (format.pixel_format == "NV12" ? 0 : 10000);
}

std::vector<LocalCameraSource::CameraFormat> LocalCameraSource::BuildSortedCandidates(const Camera& camera,
                                                                                     int width, int height) {
  std::vector<CameraFormat> sorted = camera.formats;
  // The sort is stable, so formats with equal scores keep the order in which the device listed
  // them.
  std::stable_sort(sorted.begin(), sorted.end(), [&](const CameraFormat& a, const CameraFormat& b) {
    return ScoreFormat(a, width, height) < ScoreFormat(b, width, height);
  });
  return sorted;
}

// Compares only the upper end of each range, cut to a whole number. For a target of 30, rates of
// 15 and 29.97 become 15 and 29, and 29 is chosen. On a tie the earlier entry stays.
int64_t LocalCameraSource::SelectBestFps(const CameraFormat& format, int targetFps) {
  int64_t best = 2147483647;
  std::optional<int64_t> chosen;
  for (const auto& range : format.frame_rates) {
    const int64_t fps = static_cast<int64_t>(std::trunc(range.max_fps));
    const int64_t difference = std::llabs(fps - targetFps);
    if (difference < best) {
      best = difference;
      chosen = fps;
    }
  }
  // A format that lists no rates gets the requested rate unchanged.
  return chosen.value_or(targetFps);
}

bool LocalCameraSource::Start(const VideoConfig& config, rtc::TaskThread* signalingThread,
                              rtc::TaskThread* workerThread) {
  // The cameras are listed before StartWith takes the lock, so a slow device scan does not block
  // IsRunning or Stop.
  return StartWith(ListCameras(), config, signalingThread, workerThread);
}

bool LocalCameraSource::StartWith(const std::vector<Camera>& cameras, const VideoConfig& config,
                                  rtc::TaskThread* signalingThread, rtc::TaskThread* workerThread) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A second start succeeds but ignores the new config; changing camera or size needs Stop first.
  if (running_) {
    LogUtils::w(log_tag_, "Camera already running");
    return true;
  }
  LogUtils::i(log_tag_, "Start() called with config: " + std::to_string(config.width) + "x" +
                            std::to_string(config.height) + "@" + std::to_string(config.max_fps) +
                            "fps, max_bitrate=" + std::to_string(config.max_bitrate_bps) + "bps, device_id='" +
                            config.device_id + "'");
  if (cameras.empty()) {
    LogUtils::e(log_tag_, "No camera devices found");
    return false;
  }
  LogUtils::i(log_tag_, "Available camera devices (" + std::to_string(cameras.size()) + "):");
  for (size_t i = 0; i < cameras.size(); ++i)
    LogUtils::i(log_tag_, "  [" + std::to_string(i) + "] name='" + cameras[i].name + "' uniqueID='" +
                              cameras[i].unique_id + "'");
  const Camera* camera = &cameras.front();
  if (!config.device_id.empty()) {
    // Only the unique id is compared, not the display name. An unknown id falls back to the first
    // camera instead of failing.
    auto found = std::find_if(cameras.begin(), cameras.end(),
                              [&](const Camera& c) { return c.unique_id == config.device_id; });
    if (found != cameras.end()) {
      camera = &*found;
    } else {
      LogUtils::w(log_tag_, "Requested device_id '" + config.device_id +
                                "' not found among available devices, falling back to first device");
    }
  }
  LogUtils::i(log_tag_, "Selected device: name='" + camera->name + "' uniqueID='" + camera->unique_id + "'");
  const std::vector<CameraFormat> candidates = BuildSortedCandidates(*camera, config.width, config.height);
  if (candidates.empty()) {
    LogUtils::e(log_tag_, "No format candidates for " + std::to_string(config.width) + "x" +
                              std::to_string(config.height));
    return false;
  }
  const size_t shown = std::min<size_t>(candidates.size(), 5);
  LogUtils::i(log_tag_, "Format candidates (top " + std::to_string(shown) + " of " +
                            std::to_string(candidates.size()) + "):");
  for (size_t i = 0; i < shown; ++i) {
    const CameraFormat& f = candidates[i];
    LogUtils::i(log_tag_, "  [" + std::to_string(i) + "] " + std::to_string(f.width) + "x" +
                              std::to_string(f.height) + " subtype='" + f.pixel_format + "' score=" +
                              std::to_string(ScoreFormat(f, config.width, config.height)));
  }
  // The sender's capture converts any layout; the best candidate is taken.
  const CameraFormat& chosen = candidates.front();
  const int64_t fps = SelectBestFps(chosen, config.max_fps);
  // Nothing has been stored yet, so a failure here, like those above, leaves the source stopped.
  if (!signalingThread || !workerThread) {
    LogUtils::e(log_tag_, std::string("signaling_thread and worker_thread must not be null (signaling=") +
                              (signalingThread ? "OK" : "NULL") + " worker=" + (workerThread ? "OK" : "NULL") +
                              ")");
    return false;
  }
  rtc::VideoSourceConfig source;
  // The test camera's id is not a device path, so it selects the generated pattern instead of
  // being passed on as a device.
  const bool test = camera->unique_id == kTestCameraId;
  source.kind = test ? rtc::VideoSourceConfig::Kind::kTestPattern : rtc::VideoSourceConfig::Kind::kCamera;
  source.device = test ? std::string() : camera->unique_id;
  source.width = chosen.width;
  source.height = chosen.height;
  // Keeps the rate usable whatever the camera or config gave: a maximum of 0.5 fps is cut to 0 by
  // SelectBestFps and raised to 1 here.
  source.fps = static_cast<int>(std::clamp<int64_t>(fps, 1, 240));
  source.bitrateBps = config.max_bitrate_bps;
  track_source_ = source;
  running_ = true;
  LogUtils::i(log_tag_, "Camera started successfully: " + std::to_string(chosen.width) + "x" +
                            std::to_string(chosen.height) + "@" + std::to_string(source.fps) + "fps, device='" +
                            camera->name + "'");
  return true;
}

void LocalCameraSource::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!running_) return;
  track_source_.reset();
  running_ = false;
}

bool LocalCameraSource::IsRunning() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

std::optional<rtc::VideoSourceConfig> LocalCameraSource::GetVideoTrackSource() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy, empty unless running, so a later Stop does not change what the caller already
  // holds.
  return track_source_;
}

}  // namespace velksdk
