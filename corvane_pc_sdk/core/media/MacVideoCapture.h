#pragma once

#include <memory>
#include <string>

#include "core/media/CameraDevices.h"
#include "core/media/VideoTrackSource.h"

namespace rtc {
class TaskThread;
}

namespace corvane {

// Runs one camera (by its index in the ordered list) as the source of a local
// video track. The picture itself is captured by the WebRTC layer's sender
// (v4l2src, or the test picture for the test camera); this object decides the
// device, the capture format and the rate, and adapts the source to them.
class MacVideoCapture {
 public:
  MacVideoCapture();
  ~MacVideoCapture();
  MacVideoCapture(const MacVideoCapture&) = delete;
  MacVideoCapture& operator=(const MacVideoCapture&) = delete;

  bool start(int cameraIndex, int width, int height, int fps, rtc::TaskThread* signalingThread,
             rtc::TaskThread* workerThread);
  void stop();

  // Null until the first successful start.
  std::shared_ptr<VideoTrackSource> source() const { return source_; }
  // The device and format the last successful start chose.
  const CaptureDevice& device() const { return device_; }
  const CaptureFormat& format() const { return format_; }
  int frameRate() const { return frameRate_; }

 private:
  std::shared_ptr<VideoTrackSource> source_;
  CaptureDevice device_;
  CaptureFormat format_;
  int frameRate_ = 0;
};

}  // namespace corvane
