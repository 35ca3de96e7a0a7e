/*
 * Stands in for a batch back-end by refusing every start. The refusal and the observer change both
 * run on the object's own thread, so observer_ needs no lock.
 */
#include "batch/UnavailableBatchControlVideo.h"

#include "core/engine/Log.h"
#include "rtc/TaskThread.h"

namespace corvane {

UnavailableBatchControlVideo::UnavailableBatchControlVideo(int streamType, std::string appId)
    : streamType_(streamType),
      appId_(std::move(appId)), thread_(rtc::TaskThread::create("batch_control_video_thread")) {
  thread_->start();
}

UnavailableBatchControlVideo::~UnavailableBatchControlVideo() { thread_->stop(); }

std::string UnavailableBatchControlVideo::message() const {
  return "No batch preview back-end for stream type " + std::to_string(streamType_);
}

void UnavailableBatchControlVideo::start(const BatchPhoneConfig& config) {
  // Request id and pads are captured by value, because the task may run after the caller's config
  // is gone.
  thread_->post([this, requestId = config.requestId, pads = config.podIdList] {
    warn("batch preview refused: {}", message());
    if (observer_) observer_->onBatchPodStartResult(requestId, -1, message(), pads);
  });
}

void UnavailableBatchControlVideo::setBatchControlObserver(BatchControlObserver* observer) {
  // Waits for the change, so once this returns no later refusal reaches the old observer.
  thread_->blockingCall([this, observer] { observer_ = observer; });
}

}  // namespace corvane
