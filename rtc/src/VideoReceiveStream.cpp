#include "rtc/VideoReceiveStream.h"

#include <algorithm>
#include <chrono>
#include <numeric>

#include "rtc/TaskThread.h"

namespace rtc {
namespace {
int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

VideoReceiveStream::VideoReceiveStream(std::string codec, std::string mid,
                                       std::shared_ptr<TaskThread> decodeThread)
    : codec_(std::move(codec)), mid_(std::move(mid)), decodeThread_(std::move(decodeThread)) {}

VideoReceiveStream::~VideoReceiveStream() = default;

void VideoReceiveStream::setClock(std::function<int64_t()> now) {
  decodeThread_->blockingCall([&] { clock_ = std::move(now); });
}

uint32_t VideoReceiveStream::remoteSsrc() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return remoteSsrc_;
}

void VideoReceiveStream::setRemoteSsrc(uint32_t ssrc) {
  std::lock_guard<std::mutex> lock(mutex_);
  remoteSsrc_ = ssrc;
}

void VideoReceiveStream::addOrUpdateSink(VideoSink* sink) {
  if (!sink) return;
  decodeThread_->blockingCall([&] {
    if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
  });
}

void VideoReceiveStream::removeSink(VideoSink* sink) {
  decodeThread_->blockingCall([&] { sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end()); });
}

void VideoReceiveStream::setEncodedDump(std::function<void(const EncodedFrame&)> dump) {
  decodeThread_->blockingCall([&] { dump_ = std::move(dump); });
}

void VideoReceiveStream::setFirstPacketObserver(std::function<void()> observer) {
  decodeThread_->blockingCall([&] { firstPacket_ = std::move(observer); });
}

void VideoReceiveStream::setKeyFrameRequester(std::function<void()> request) {
  std::lock_guard<std::mutex> lock(mutex_);
  requester_ = std::move(request);
}

void VideoReceiveStream::requestKeyFrame() {
  std::function<void()> request;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++stats_.keyFrameRequests;
    request = requester_;
  }
  if (request) request();
}

void VideoReceiveStream::clearBufferAndRequestKeyFrame(bool request) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stats_.framesDropped += queue_.size();
    queue_.clear();
    keyFrameRequired_ = true;
  }
  // Timing restarts: the gap across a switch is no freeze.
  decodeThread_->post([weak = weak_from_this()] {
    if (auto self = weak.lock()) {
      self->lastFrameUs_ = 0;
      self->intervalsUs_.clear();
    }
  });
  if (request) requestKeyFrame();
}

void VideoReceiveStream::onAccessUnit(EncodedFrame frame) {
  bool overflow = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return;
    ++stats_.framesReceived;
    stats_.bytesReceived += frame.data.size();
    if (queue_.size() >= kMaxQueued) {
      // The decoder fell behind: start over at the next key frame.
      stats_.framesDropped += queue_.size();
      queue_.clear();
      keyFrameRequired_ = true;
      overflow = true;
    }
    queue_.push_back(std::move(frame));
    if (scheduled_) {
      if (!overflow) return;
    } else {
      scheduled_ = true;
      decodeThread_->post([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->drain();
      });
    }
  }
  if (overflow) requestKeyFrame();
}

void VideoReceiveStream::drain() {
  if (!firstPacketSeen_) {
    firstPacketSeen_ = true;
    if (firstPacket_) firstPacket_();
  }
  for (;;) {
    EncodedFrame frame;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty() || stopped_) {
        scheduled_ = false;
        return;
      }
      frame = std::move(queue_.front());
      queue_.pop_front();
      if (keyFrameRequired_ && !frame.keyFrame) {
        ++stats_.framesDropped;
        continue;
      }
      if (frame.keyFrame) keyFrameRequired_ = false;
    }
    decodeOne(frame);
  }
}

void VideoReceiveStream::decodeOne(const EncodedFrame& frame) {
  if (dump_) dump_(frame);
  if (!decoder_) decoder_ = VideoDecoderFactory::create(codec_);
  auto started = std::chrono::steady_clock::now();
  std::optional<VideoFrame> picture = decoder_ ? decoder_->decode(frame) : std::nullopt;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!picture) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++stats_.framesDropped;
      keyFrameRequired_ = true;
    }
    requestKeyFrame();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++stats_.framesDecoded;
    if (frame.keyFrame) ++stats_.keyFramesDecoded;
    stats_.totalDecodeTimeSec += seconds;
    stats_.frameWidth = picture->width();
    stats_.frameHeight = picture->height();
  }
  countFrame(clock_ ? clock_() : nowUs());
  // A sink may add or remove sinks from onFrame: deliver over a copy, and
  // skip those removed meanwhile, as removeSink promises no more frames.
  const std::vector<VideoSink*> sinks = sinks_;
  for (VideoSink* sink : sinks)
    if (std::find(sinks_.begin(), sinks_.end(), sink) != sinks_.end()) sink->onFrame(*picture);
}

void VideoReceiveStream::countFrame(int64_t now) {
  // Freezes and pauses as the standard statistics define them: a pause is a
  // gap of 5 s or more; a freeze a gap above max(3 x mean, mean + 150 ms).
  double freezeSec = 0, pauseSec = 0;
  if (lastFrameUs_ > 0) {
    int64_t gap = now - lastFrameUs_;
    if (gap >= kPauseUs) {
      pauseSec = gap / 1e6;
    } else if (intervalsUs_.size() >= 5) {
      double mean = std::accumulate(intervalsUs_.begin(), intervalsUs_.end(), 0.0) / intervalsUs_.size();
      if (gap > std::max(3 * mean, mean + 150'000)) freezeSec = gap / 1e6;
    }
    if (gap < kPauseUs) {
      intervalsUs_.push_back(gap);
      if (intervalsUs_.size() > 30) intervalsUs_.pop_front();
    }
  }
  lastFrameUs_ = now;
  recentFramesUs_.push_back(now);
  while (!recentFramesUs_.empty() && recentFramesUs_.front() <= now - 1'000'000) recentFramesUs_.pop_front();
  std::lock_guard<std::mutex> lock(mutex_);
  if (freezeSec > 0) {
    ++stats_.freezeCount;
    stats_.totalFreezesDurationSec += freezeSec;
  }
  if (pauseSec > 0) {
    ++stats_.pauseCount;
    stats_.totalPausesDurationSec += pauseSec;
  }
  stats_.framesPerSecond = static_cast<double>(recentFramesUs_.size());
}

VideoReceiveStats VideoReceiveStream::stats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}

void VideoReceiveStream::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  queue_.clear();
  requester_ = nullptr;
}

}  // namespace rtc
