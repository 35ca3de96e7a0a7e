#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/connection/session_component_base.h"
#include "core/media/video_config.h"
#include "rtc/MediaSource.h"

namespace rtc {
class TaskThread;
}

namespace velksdk {

// The local camera: picks a camera of GStreamer's device monitor by its
// unique id (its device node), the format and frame rate nearest the request,
// and hands out the source the WebRTC layer's sender captures from. Without
// a camera on the machine the test camera (a moving test picture) serves.
class LocalCameraSource : public SessionComponentBase {
 public:
  static constexpr const char* kTestCameraId = "velk-test-camera";

  struct FrameRateRange {
    double min_fps = 0;
    double max_fps = 0;
  };
  struct CameraFormat {
    int width = 0;
    int height = 0;
    std::string pixel_format;  // "NV12", "YUY2", "MJPG", ...
    std::vector<FrameRateRange> frame_rates;
  };
  struct Camera {
    std::string name;
    std::string unique_id;
    std::vector<CameraFormat> formats;
  };

  explicit LocalCameraSource(const std::string& sessionId);
  ~LocalCameraSource() override;

  // The threads are the session factory's; the layer's sender captures on its own.
  bool Start(const VideoConfig& config, rtc::TaskThread* signalingThread, rtc::TaskThread* workerThread);
  void Stop();
  bool IsRunning() const;
  // What a video sender captures from; empty unless started.
  std::optional<rtc::VideoSourceConfig> GetVideoTrackSource() const;

  static std::vector<VideoDeviceInfo> GetAvailableDevices();
  // The machine's cameras, or the test camera when it has none.
  static std::vector<Camera> ListCameras();

  // Lower is better: size distance, plus 10000 unless 4:2:0 bi-planar (NV12).
  static int ScoreFormat(const CameraFormat& format, int width, int height);
  // Stable: equal scores keep the camera's order.
  static std::vector<CameraFormat> BuildSortedCandidates(const Camera& camera, int width, int height);
  // The range whose whole maximum is nearest the target (earliest on ties)
  // gives that maximum; no range gives the target itself.
  static int64_t SelectBestFps(const CameraFormat& format, int targetFps);

  // Start with a given camera list (the platform's in Start).
  bool StartWith(const std::vector<Camera>& cameras, const VideoConfig& config,
                 rtc::TaskThread* signalingThread, rtc::TaskThread* workerThread);

 private:
  mutable std::mutex mutex_;
  bool running_ = false;
  std::optional<rtc::VideoSourceConfig> track_source_;
};

}  // namespace velksdk
