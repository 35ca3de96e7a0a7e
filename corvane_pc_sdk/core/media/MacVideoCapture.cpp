/*
 * Turns a camera index, a size and a rate into the settings of a video source. start runs its
 * permission, device and format checks before it touches any member, so a refused call leaves a
 * running camera and the last choice as they were. stop only marks the source as not live; the
 * same source object serves later starts.
 */
#include "core/media/MacVideoCapture.h"

#include "core/engine/Log.h"
#include "rtc/TaskThread.h"

namespace corvane {

MacVideoCapture::MacVideoCapture() = default;

MacVideoCapture::~MacVideoCapture() {
  stop();
  // Drops only this object's share: a track that still holds the source keeps it, already marked
  // as not live.
  source_.reset();
}

bool MacVideoCapture::start(int cameraIndex, int width, int height, int fps, rtc::TaskThread* signalingThread,
                            rtc::TaskThread* workerThread) {
  debug("MacVideoCapture::start: camera_index={} size={}x{} fps={} signaling_thread={} worker_thread={}\n",
        cameraIndex, width, height, fps, signalingThread ? signalingThread->name() : std::string("null"),
        workerThread ? workerThread->name() : std::string("null"));
  const int status = cameraAuthorizationStatus();
  if (status != kAuthorized) {
    error("MacVideoCapture::start: camera not authorized (status={} {})\n", status, authorizationName(status));
    return false;
  }
  auto ordered = MacOrderedCaptureDevices();
  if (!ordered) {
    error("MacVideoCapture::start: ordered capture devices is nil\n");
    return false;
  }
  debug("MacVideoCapture::start: MacOrderedCaptureDevices.count={}\n", ordered->size());
  if (cameraIndex < 0 || cameraIndex >= static_cast<int>(ordered->size())) {
    error("MacVideoCapture::start: invalid camera_index {} (device count {})\n", cameraIndex, ordered->size());
    return false;
  }
  const CaptureDevice& camera = (*ordered)[cameraIndex];
  // A negative result means no usable format and must be caught before it indexes camera.formats.
  const int chosen = chooseCaptureFormat(camera.formats, width, height);
  if (chosen < 0) {
    error("MacVideoCapture::start: no supported format for device index {}\n", cameraIndex);
    return false;
  }
  if (!source_) {
    source_ = std::make_shared<VideoTrackSource>();
    debug("MacVideoCapture::start: native video source created\n");
  }
  // Comes after the last check that can fail, so a refused start does not interrupt the camera in
  // use.
  stop();
  device_ = camera;
  format_ = camera.formats[chosen];
  frameRate_ = captureFrameRate(format_, fps);

  // The source is sent at the asked size; the sender scales the capture to it.
  rtc::VideoSourceConfig config = source_->config();
  // The config starts as the source's present one, so device is overwritten for the test camera
  // too; otherwise an earlier camera's id would stay in it.
  const bool test = camera.uniqueId == kTestCameraId;
  config.kind = test ? rtc::VideoSourceConfig::Kind::kTestPattern : rtc::VideoSourceConfig::Kind::kCamera;
  config.device = test ? std::string() : camera.uniqueId;
  config.width = width;
  config.height = height;
  config.fps = frameRate_;
  source_->setConfig(config);
  // Follows setConfig so the source does not go live with the previous camera's settings.
  source_->setLive(true);
  info("MacVideoCapture::start: camera {} '{}' format {}x{} at {} fps\n", cameraIndex, camera.name, format_.width,
       format_.height, frameRate_);
  debug("MacVideoCapture::start: startCaptureWithDevice ok, useFps={}\n", frameRate_);
  return true;
}

void MacVideoCapture::stop() {
  if (source_) source_->setLive(false);
}

}  // namespace corvane
