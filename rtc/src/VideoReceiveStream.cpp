#include "rtc/VideoReceiveStream.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <vector>
#include <numeric>
#include <optional>

#include "rtc/TaskThread.h"

namespace rtc {

struct VideoReceiveStream::State {
  mutable std::mutex mutex;
  std::deque<EncodedFrame> queue;
  bool keyFrameRequired = true;
  bool scheduled = false;
  bool stopped = false;
  uint32_t remoteSsrc = 0;
  std::optional<uint16_t> lastSequence;
  VideoReceiveStats stats;
  std::function<void()> requester;
  std::function<int64_t()> clock;

  // Decode-thread state.
  std::unique_ptr<VideoDecoder> decoder;
  std::vector<VideoSink*> sinks;
  std::function<void(const EncodedFrame&)> dump;
  std::function<void()> firstPacket;
  bool firstPacketSeen = false;
  int64_t lastFrameUs = 0;
  std::deque<int64_t> intervalsUs;
  std::deque<int64_t> recentFramesUs;
};

namespace {
int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

VideoReceiveStream::VideoReceiveStream(std::string codec, std::string mid,
                                       std::shared_ptr<TaskThread> decodeThread, VideoDecoderMaker decoders)
    : codec_(std::move(codec)),
      mid_(std::move(mid)),
      decodeThread_(std::move(decodeThread)),
      decoders_(std::move(decoders)),
      state_(std::make_unique<State>()) {}

VideoReceiveStream::~VideoReceiveStream() = default;

void VideoReceiveStream::setClock(std::function<int64_t()> now) {
  decodeThread_->blockingCall([&] { state_->clock = std::move(now); });
}

uint32_t VideoReceiveStream::remoteSsrc() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->remoteSsrc;
}

void VideoReceiveStream::setRemoteSsrc(uint32_t ssrc) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->remoteSsrc = ssrc;
}

void VideoReceiveStream::addOrUpdateSink(VideoSink* sink) {
  if (!sink) return;
  decodeThread_->blockingCall([&] {
    if (std::find(state_->sinks.begin(), state_->sinks.end(), sink) == state_->sinks.end()) state_->sinks.push_back(sink);
  });
}

void VideoReceiveStream::removeSink(VideoSink* sink) {
  decodeThread_->blockingCall([&] { state_->sinks.erase(std::remove(state_->sinks.begin(), state_->sinks.end(), sink), state_->sinks.end()); });
}

void VideoReceiveStream::setEncodedDump(std::function<void(const EncodedFrame&)> dump) {
  decodeThread_->blockingCall([&] { state_->dump = std::move(dump); });
}

void VideoReceiveStream::setFirstPacketObserver(std::function<void()> observer) {
  // Posted: it is set from the signalling thread, which must never wait for
  // the decode thread while that runs the sinks.
  decodeThread_->post([weak = weak_from_this(), observer = std::move(observer)]() mutable {
    if (auto self = weak.lock()) self->state_->firstPacket = std::move(observer);
  });
}

void VideoReceiveStream::setKeyFrameRequester(std::function<void()> request) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->requester = std::move(request);
}

void VideoReceiveStream::requestKeyFrame() {
  std::function<void()> request;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->stats.keyFrameRequests;
    request = state_->requester;
  }
  if (request) request();
}

void VideoReceiveStream::clearBufferAndRequestKeyFrame(bool request) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stats.framesDropped += state_->queue.size();
    state_->queue.clear();
    state_->keyFrameRequired = true;
  }
  // Timing restarts: the gap across a switch is no freeze.
  decodeThread_->post([weak = weak_from_this()] {
    if (auto self = weak.lock()) {
      self->state_->lastFrameUs = 0;
      self->state_->intervalsUs.clear();
    }
  });
  if (request) requestKeyFrame();
}

void VideoReceiveStream::onAccessUnit(EncodedFrame frame) {
  bool overflow = false;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->stopped) return;
    ++state_->stats.framesReceived;
    state_->stats.bytesReceived += frame.data.size();
    if (state_->queue.size() >= kMaxQueued) {
      // The decoder fell behind: start over at the next key frame.
      state_->stats.framesDropped += state_->queue.size();
      state_->queue.clear();
      state_->keyFrameRequired = true;
      overflow = true;
    }
    state_->queue.push_back(std::move(frame));
    if (state_->scheduled) {
      if (!overflow) return;
    } else {
      state_->scheduled = true;
      decodeThread_->post([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->drain();
      });
    }
  }
  if (overflow) requestKeyFrame();
}

void VideoReceiveStream::onRtpSequence(uint16_t sequence) {
  // Larger jumps are a sender that started over, not loss.
  constexpr uint16_t kMaxGap = 3000;
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->lastSequence) {
    const uint16_t step = static_cast<uint16_t>(sequence - *state_->lastSequence);
    if (step == 0 || step > 0xffff - kMaxGap) return;  // a duplicate or a late one
    if (step <= kMaxGap) state_->stats.packetsLost += step - 1u;
  }
  state_->lastSequence = sequence;
}

void VideoReceiveStream::restartSequence() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->lastSequence.reset();
}

void VideoReceiveStream::drain() {
  if (!state_->firstPacketSeen) {
    state_->firstPacketSeen = true;
    if (state_->firstPacket) state_->firstPacket();
  }
  for (;;) {
    EncodedFrame frame;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      if (state_->queue.empty() || state_->stopped) {
        state_->scheduled = false;
        return;
      }
      frame = std::move(state_->queue.front());
      state_->queue.pop_front();
      if (state_->keyFrameRequired && !frame.keyFrame) {
        ++state_->stats.framesDropped;
        continue;
      }
      if (frame.keyFrame) state_->keyFrameRequired = false;
    }
    decodeOne(frame);
  }
}

void VideoReceiveStream::decodeOne(const EncodedFrame& frame) {
  if (state_->dump) state_->dump(frame);
  if (!state_->decoder) state_->decoder = decoders_ ? decoders_(codec_) : VideoDecoderFactory::create(codec_);
  auto started = std::chrono::steady_clock::now();
  std::optional<VideoFrame> picture = state_->decoder ? state_->decoder->decode(frame) : std::nullopt;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!picture) {
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      ++state_->stats.framesDropped;
      state_->keyFrameRequired = true;
    }
    requestKeyFrame();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->stats.framesDecoded;
    if (frame.keyFrame) ++state_->stats.keyFramesDecoded;
    state_->stats.totalDecodeTimeSec += seconds;
    state_->stats.frameWidth = picture->width();
    state_->stats.frameHeight = picture->height();
  }
  countFrame(state_->clock ? state_->clock() : nowUs());
  // A sink may add or remove sinks from onFrame: deliver over a copy, and
  // skip those removed meanwhile, as removeSink promises no more frames.
  const std::vector<VideoSink*> sinks = state_->sinks;
  for (VideoSink* sink : sinks)
    if (std::find(state_->sinks.begin(), state_->sinks.end(), sink) != state_->sinks.end()) sink->onFrame(*picture);
}

void VideoReceiveStream::countFrame(int64_t now) {
  // Freezes and pauses as the standard statistics define them: a pause is a
  // gap of 5 s or more; a freeze a gap above max(3 x mean, mean + 150 ms).
  double freezeSec = 0, pauseSec = 0;
  if (state_->lastFrameUs > 0) {
    int64_t gap = now - state_->lastFrameUs;
    if (gap >= kPauseUs) {
      pauseSec = gap / 1e6;
    } else if (state_->intervalsUs.size() >= 5) {
      double mean = std::accumulate(state_->intervalsUs.begin(), state_->intervalsUs.end(), 0.0) / state_->intervalsUs.size();
      if (gap > std::max(3 * mean, mean + 150'000)) freezeSec = gap / 1e6;
    }
    if (gap < kPauseUs) {
      state_->intervalsUs.push_back(gap);
      if (state_->intervalsUs.size() > 30) state_->intervalsUs.pop_front();
    }
  }
  state_->lastFrameUs = now;
  state_->recentFramesUs.push_back(now);
  while (!state_->recentFramesUs.empty() && state_->recentFramesUs.front() <= now - 1'000'000) state_->recentFramesUs.pop_front();
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (freezeSec > 0) {
    ++state_->stats.freezeCount;
    state_->stats.totalFreezesDurationSec += freezeSec;
  }
  if (pauseSec > 0) {
    ++state_->stats.pauseCount;
    state_->stats.totalPausesDurationSec += pauseSec;
  }
  state_->stats.framesPerSecond = static_cast<double>(state_->recentFramesUs.size());
}

VideoReceiveStats VideoReceiveStream::stats() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->stats;
}

void VideoReceiveStream::stop() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->stopped = true;
  state_->queue.clear();
  state_->requester = nullptr;
}

}  // namespace rtc
