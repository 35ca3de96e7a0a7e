/*
 * Turns decoded NV12 or I420 frames into ARGB in one reused frame and passes that to the render
 * sink. onFrame holds the mutex from reading the sink pointer until the sink has returned, so once
 * release or setVideoRenderSink(nullptr) returns, the old sink gets no more frames from here. The
 * first-frame callback runs after the mutex is given up. generation_ marks resets and detachments,
 * so that a late failure does not undo newer state.
 */
#include "bytertc/VideoSinkBytertc.h"

#include <libyuv/convert_argb.h>

#include <algorithm>
#include <new>
#include <utility>

#include "core/engine/Log.h"
#include "core/media/ArgbFrame.h"

namespace corvane {

namespace {

constexpr int kMaxSide = 4096;

bool validSide(int side) { return side >= 1 && side <= kMaxSide; }

// Planes of a 4:2:0 buffer whose rows hold at least width pixels.
bool planesCover(const bytertc::PixelBuffer& buffer, int width) {
  // Chroma is rounded up for odd widths: 5 pixels need 3 chroma samples, which is 3 bytes in each
  // I420 chroma row but 6 in the interleaved NV12 row. A format other than NV12 is taken as I420
  // here, so the caller must have checked it.
  const int chromaWidth = (width + 1) / 2;
  if (buffer.pixelFormat() == bytertc::kPixelFormatNv12) {
    return buffer.planeCount() >= 2 && buffer.planeData(0) && buffer.planeData(1) &&
           buffer.bytesPerRow(0) >= width && buffer.bytesPerRow(1) >= 2 * chromaWidth;
  }
  return buffer.planeCount() >= 3 && buffer.planeData(0) && buffer.planeData(1) && buffer.planeData(2) &&
         buffer.bytesPerRow(0) >= width && buffer.bytesPerRow(1) >= chromaWidth && buffer.bytesPerRow(2) >= chromaWidth;
}

}  // namespace

int ConvertFromI420(bytertc::IVideoFrame* frame, VideoFrame& destination, ScaledArgb* scaler) {
  const bytertc::PixelBuffer* buffer = frame ? frame->pixelBuffer() : nullptr;
  if (!buffer || destination.format != ARGB || !destination.data[0]) return -1;
  // From here on the branches set result instead of returning, so the single unlock at the end is
  // reached.
  buffer->lockReadOnly();
  const uint32_t format = buffer->pixelFormat();
  // The buffer may be larger or smaller than the frame says: read no more
  // than both hold.
  const int pictureWidth = std::min(buffer->width(), frame->width());
  const int pictureHeight = std::min(buffer->height(), frame->height());
  // Scaling needs both sides to be smaller. A 1280x720 picture going into 640x360 is scaled; going
  // into 1280x360 it is copied unscaled, and just its top 360 rows are written.
  const bool scaled = scaler && format == bytertc::kPixelFormatI420 && destination.width < pictureWidth &&
                      destination.height < pictureHeight;
  // Unscaled, write no more than both hold.
  const int width = std::min(buffer->width(), destination.width);
  // For example, a buffer padded to 1088 rows and a destination of 1080 convert 1080 rows.
  const int height = std::min(buffer->height(), destination.height);
  int result = -1;
  // libyuv takes a negative height as a request to flip the picture, so sizes below 1 must not
  // reach it.
  if (width < 1 || height < 1) {
    result = -1;
  } else if (format != bytertc::kPixelFormatNv12 && format != bytertc::kPixelFormatI420) {
    debug("不支持的像素格式 {}\n", format);
  } else if (scaled && planesCover(*buffer, pictureWidth)) {
    const ScaledArgb::Planes picture{{buffer->planeData(0), buffer->planeData(1), buffer->planeData(2)},
                                     {buffer->bytesPerRow(0), buffer->bytesPerRow(1), buffer->bytesPerRow(2)},
                                     pictureWidth,
                                     pictureHeight};
    result = scaler->convert(picture, destination) ? 0 : -1;
  } else if (planesCover(*buffer, width)) {
    if (format == bytertc::kPixelFormatNv12) {
      result = libyuv::NV12ToARGB(buffer->planeData(0), buffer->bytesPerRow(0), buffer->planeData(1),
                                  buffer->bytesPerRow(1), destination.data[0], destination.stride[0], width, height);
    } else {
      result = libyuv::I420ToARGB(buffer->planeData(0), buffer->bytesPerRow(0), buffer->planeData(1),
                                  buffer->bytesPerRow(1), buffer->planeData(2), buffer->bytesPerRow(2),
                                  destination.data[0], destination.stride[0], width, height);
    }
  }
  buffer->unlock();
  return result == 0 ? 0 : -1;
}

// Returns true for dropped frames as well. A frame skipped for want of a sink, or because the sink
// prefers dropping, is not converted and not counted.
bool VideoSinkBytertc::onFrame(bytertc::IVideoFrame* frame) {
  if (!frame) return true;
  std::unique_lock<std::mutex> lock(mutex_);
  if (!renderSink_ || renderSink_->preferDropFrame()) return true;
  const int width = frame->width();
  const int height = frame->height();
  if (!validSide(width) || !validSide(height)) {
    // fetch_add returns the value before the addition, hence the + 1. The warning appears for
    // drops 1, 1000, 2000 and so on, so a stream of bad frames cannot flood the log.
    const uint64_t count = invalidFrames_.fetch_add(1) + 1;
    if (count == 1 || count % 1000 == 0)
      warn("VideoSinkBytertc::onFrame invalid frame size {}x{}, droppedCount={}", width, height, count);
    return true;
  }
  // An I420 picture at the size the sink draws it, when it says a smaller one.
  const bytertc::PixelBuffer* buffer = frame->pixelBuffer();
  const bool scalable = buffer && buffer->pixelFormat() == bytertc::kPixelFormatI420;
  // Only I420 is ever scaled by ConvertFromI420, so other formats keep the frame's own size.
  const auto [outWidth, outHeight] =
      scalable ? ScaledArgb::outputSize(width, height, renderSink_, nullptr) : std::make_pair(width, height);
  if (!ensureArgbFrame(pooled_, outWidth, outHeight) || ConvertFromI420(frame, *pooled_, &scaler_) != 0) {
    conversionFailures_.fetch_add(1);
    return true;
  }
  std::function<void()> callback;
  uint64_t claimedGeneration = 0;
  bool claimed = false;
  try {
    // The callback is claimed under the mutex, so one frame gets it until resetFirstFrame clears
    // the flag. It is copied, not moved, and so stays available for the next round.
    if (firstFrameCallback_ && !firstFrameFired_.load()) {
      callback = firstFrameCallback_;
      firstFrameFired_.store(true);
      claimedGeneration = generation_;
      claimed = true;
    }
    renderSink_->onFrame(pooled_);
    // The mutex is not recursive: a callback that called resetFirstFrame or setVideoRenderSink
    // with it held would deadlock. By now the sink has already been given the frame.
    lock.unlock();
    if (callback) {
      auto run = std::move(callback);
      run();
    }
  } catch (const std::bad_alloc&) {
    // The exception may come from the sink, with the mutex held, or from the callback, without it.
    // The claim is handed back so a later frame can try again, but not if the generation has moved
    // on: after a reset, a newer frame may have made its own claim, which this would wipe.
    if (!lock.owns_lock()) lock.lock();
    if (claimed && generation_ == claimedGeneration) firstFrameFired_.store(false);
  }
  return true;
}

int VideoSinkBytertc::getRenderElapse() { return 0; }

void VideoSinkBytertc::release() {
  debug("VideoSinkBytertc::release");
  // Needs no mutex, as the counters are atomic.
  logFrameDropSummary();
  std::lock_guard<std::mutex> lock(mutex_);
  renderSink_ = nullptr;
  firstFrameCallback_ = nullptr;
  ++generation_;
}

VideoSinkBytertc::~VideoSinkBytertc() {
  logFrameDropSummary();
  debug("VideoSinkBytertc::~ VideoSinkBytertc");
}

// Swapping one sink for another keeps the callback and the fired flag; passing null also drops the
// callback and starts a new generation.
void VideoSinkBytertc::setVideoRenderSink(VideoRenderSink* sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  renderSink_ = sink;
  if (!sink) {
    firstFrameCallback_ = nullptr;
    ++generation_;
  }
}

// A callback set after the first frame has fired waits until resetFirstFrame.
void VideoSinkBytertc::setFirstFrameOnceCallback(std::function<void()> callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  firstFrameCallback_ = std::move(callback);
}

void VideoSinkBytertc::resetFirstFrame() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++generation_;
  firstFrameFired_.store(false);
}

void VideoSinkBytertc::logFrameDropSummary() {
  // exchange reads and clears in one step, so a drop counted meanwhile lands in this summary or
  // the next. It also restarts the count behind the warnings in onFrame.
  const uint64_t invalid = invalidFrames_.exchange(0);
  const uint64_t failed = conversionFailures_.exchange(0);
  if (invalid == 0 && failed == 0) return;
  warn("VideoSinkBytertc frame drop summary: invalid={}, conversionFailed={}", invalid, failed);
}

}  // namespace corvane
