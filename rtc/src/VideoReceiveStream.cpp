#include "rtc/VideoReceiveStream.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <vector>
#include <optional>

#include "rtc/FrameIntervals.h"
#include "rtc/TaskThread.h"

namespace rtc {

struct VideoReceiveStream::State {
  mutable std::mutex mutex;
  std::deque<EncodedFrame> queue;
  // The queue's units that framesReceived counted (whole ones), dropped when it is cleared.
  uint64_t receivedInQueue() const {
    return static_cast<uint64_t>(
        std::count_if(queue.begin(), queue.end(), [](const EncodedFrame& f) { return f.complete; }));
  }
  bool keyFrameRequired = true;
  bool scheduled = false;
  bool stopped = false;
  uint32_t remoteSsrc = 0;
  std::optional<uint16_t> lastSequence;
  VideoReceiveStats stats;
  std::function<void()> requester;
  std::function<void()> firstKeyFrame;  // under mutex
  std::function<int64_t()> clock;
  // Key-frame requests while one is awaited.
  int64_t lastKeyFrameRequestUs = 0;
  int keyFrameRetries = 0;
  bool awaitingAfterLoss = false;  // the key frame is awaited because of loss
  int64_t firstRetryUs = VideoReceiveStream::kFirstKeyFrameRetryUs;
  int64_t keyFrameWaitUs = VideoReceiveStream::kDefaultKeyFrameWaitUs;
  int64_t frameWaitUs = VideoReceiveStream::kDefaultFrameWaitUs;
  bool requestWhenStarved = true;
  bool starvationCheckArmed = false;
  int64_t lastDecodedUs = 0;
  uint64_t unitsSinceFrame = 0;  // units that came since the last picture


  // Picture timing, for freezes, pauses and the rate.
  int64_t lastFrameUs = 0;
  FrameIntervals intervals;
  std::deque<int64_t> recentFramesUs;

  // Decode-thread state.
  std::unique_ptr<VideoDecoder> decoder;
  std::vector<VideoSink*> sinks;
  std::function<void(const EncodedFrame&)> dump;
  std::function<void()> firstPacket;
  bool firstPacketSeen = false;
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
  decodeThread_->blockingCall([&] {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->clock = std::move(now);
  });
}

void VideoReceiveStream::setFrameWaits(int64_t keyFrameWaitUs, int64_t frameWaitUs) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // A wait given is the interval of every request, the first included.
  if (keyFrameWaitUs > 0) state_->keyFrameWaitUs = state_->firstRetryUs = keyFrameWaitUs;
  if (frameWaitUs > 0) state_->frameWaitUs = frameWaitUs;
}

void VideoReceiveStream::setKeyFrameRequestWhenStarved(bool request) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->requestWhenStarved = request;
}

bool VideoReceiveStream::startsRequests() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->requestWhenStarved;
}

int64_t VideoReceiveStream::now() const {
  std::function<int64_t()> clock;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    clock = state_->clock;
  }
  return clock ? clock() : nowUs();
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

void VideoReceiveStream::setFirstKeyFrameObserver(std::function<void()> observer) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->firstKeyFrame = std::move(observer);
}

void VideoReceiveStream::requestKeyFrame() {
  const int64_t at = now();
  std::function<void()> request;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->stats.keyFrameRequests;
    state_->lastKeyFrameRequestUs = at;
    request = state_->requester;
  }
  if (request) request();
}

void VideoReceiveStream::clearBufferAndRequestKeyFrame(bool request) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stats.framesDropped += state_->receivedInQueue();
    state_->queue.clear();
    state_->keyFrameRequired = true;
    state_->awaitingAfterLoss = false;
    state_->keyFrameRetries = 0;
    // Timing restarts: the gap across a switch is no freeze.
    state_->lastFrameUs = 0;
    state_->intervals.clear();
  }
  if (request) requestKeyFrame();
}

void VideoReceiveStream::onAccessUnit(EncodedFrame frame) {
  bool overflow = false;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->stopped) return;
    ++state_->unitsSinceFrame;
    if (frame.complete) ++state_->stats.framesReceived;
    state_->stats.bytesReceived += frame.data.size();
    if (state_->queue.size() >= kMaxQueued) {
      // The decoder fell behind: start over at the next key frame.
      state_->stats.framesDropped += state_->receivedInQueue();
      state_->queue.clear();
      state_->keyFrameRequired = true;
      state_->awaitingAfterLoss = false;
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

uint32_t VideoReceiveStream::onRtpSequence(uint16_t sequence) {
  // Larger jumps are a sender that started over, not loss.
  constexpr uint16_t kMaxGap = 3000;
  std::lock_guard<std::mutex> lock(state_->mutex);
  uint32_t lost = 0;
  if (state_->lastSequence) {
    const uint16_t step = static_cast<uint16_t>(sequence - *state_->lastSequence);
    if (step == 0 || step > 0xffff - kMaxGap) return 0;  // a duplicate or a late one
    if (step <= kMaxGap) lost = step - 1u;
    state_->stats.packetsLost += lost;
  }
  state_->lastSequence = sequence;
  return lost;
}

void VideoReceiveStream::onRetransmission(size_t payloadBytes) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  ++state_->stats.retransmittedPacketsReceived;
  state_->stats.retransmittedBytesReceived += payloadBytes;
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
  armStarvationCheck(now());
  for (;;) {
    EncodedFrame frame;
    bool damaged = false;
    bool firstLoss = false;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      if (state_->queue.empty() || state_->stopped) {
        state_->scheduled = false;
        return;
      }
      frame = std::move(state_->queue.front());
      state_->queue.pop_front();
      // A unit that lost packets would decode into a damaged picture, and
      // every picture after it refers to that one.
      damaged = !frame.complete;
      if (damaged) {
        ++state_->stats.framesLostToNetwork;
        firstLoss = !state_->keyFrameRequired;
        if (firstLoss) {
          state_->awaitingAfterLoss = true;
          state_->keyFrameRetries = 0;
        }
        state_->keyFrameRequired = true;
      }
    }
    if (damaged) {
      // Asked once at the first loss; while the wait lasts the retries pace
      // the requests, so a lossy path is not flooded with them.
      if (firstLoss && startsRequests()) requestKeyFrame();
      else dropAwaitingKeyFrame(now(), false);
      continue;
    }
    bool awaiting;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      awaiting = state_->keyFrameRequired && !frame.keyFrame;
      if (frame.keyFrame) {
        state_->keyFrameRequired = false;
        state_->awaitingAfterLoss = false;
      }
    }
    if (awaiting) {
      dropAwaitingKeyFrame(now(), true);
      continue;
    }
    decodeOne(frame);
  }
}

// Units come but no picture decodes (all lost, all awaiting a key frame that
// never comes): after the wait the stream is starved. Checked on the decode
// thread, one check pending at a time, only while units keep coming.
void VideoReceiveStream::armStarvationCheck(int64_t at) {
  int64_t wait;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->starvationCheckArmed || state_->stopped) return;
    state_->starvationCheckArmed = true;
    if (state_->lastDecodedUs == 0) state_->lastDecodedUs = at;
    wait = state_->keyFrameRequired ? state_->keyFrameWaitUs : state_->frameWaitUs;
  }
  decodeThread_->postDelayed(
      [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->checkStarvation();
      },
      static_cast<int>(wait / 1000));
}

void VideoReceiveStream::checkStarvation() {
  const int64_t at = now();
  bool ask = false;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->starvationCheckArmed = false;
    if (state_->stopped) return;
    const int64_t wait = state_->keyFrameRequired ? state_->keyFrameWaitUs : state_->frameWaitUs;
    const bool starved = at - state_->lastDecodedUs >= wait &&
                         at - state_->lastKeyFrameRequestUs >= state_->keyFrameWaitUs;
    ask = starved && state_->requestWhenStarved;
    if (starved) state_->lastDecodedUs = at;  // the next wait starts now
  }
  if (ask) requestKeyFrame();
}

void VideoReceiveStream::dropAwaitingKeyFrame(int64_t at, bool count) {
  bool ask = false;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // A whole unit withheld for want of its references was received and is
    // dropped before decoding, as the standard counts it; after a loss it is
    // also the network's.
    if (count) {
      ++state_->stats.framesDropped;
      if (state_->awaitingAfterLoss) ++state_->stats.framesLostToNetwork;
    }
    // The sender may not have had the request, or its key frame was lost:
    // ask again, soon once, then at most once a retry interval.
    const int64_t wait = state_->keyFrameRetries == 0 ? state_->firstRetryUs : state_->keyFrameWaitUs;
    // A wait that loss began is the network's: a stream told not to ask when
    // starved stays silent there too.
    const bool mayAsk = !state_->awaitingAfterLoss || state_->requestWhenStarved;
    if (mayAsk && (state_->lastKeyFrameRequestUs == 0 || at - state_->lastKeyFrameRequestUs >= wait)) {
      ask = true;
      ++state_->keyFrameRetries;
    }
  }
  if (ask) requestKeyFrame();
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
      ++state_->stats.decodeErrors;
      state_->keyFrameRequired = true;
      state_->awaitingAfterLoss = false;
    }
    requestKeyFrame();
    return;
  }
  std::function<void()> firstKeyFrame;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->stats.framesDecoded;
    if (frame.keyFrame && ++state_->stats.keyFramesDecoded == 1) firstKeyFrame = std::move(state_->firstKeyFrame);
    state_->stats.totalDecodeTimeSec += seconds;
    state_->stats.frameWidth = picture->width();
    state_->stats.frameHeight = picture->height();
  }
  countFrame();
  if (firstKeyFrame) firstKeyFrame();
  // A sink may add or remove sinks from onFrame: deliver over a copy, and
  // skip those removed meanwhile, as removeSink promises no more frames.
  const std::vector<VideoSink*> sinks = state_->sinks;
  for (VideoSink* sink : sinks)
    if (std::find(state_->sinks.begin(), state_->sinks.end(), sink) != state_->sinks.end()) sink->onFrame(*picture);
}

void VideoReceiveStream::countFrame() {
  // Freezes and pauses as the standard statistics define them: a freeze is a
  // gap above max(3 x mean, mean + 150 ms); a pause a gap of 5 s or more in
  // which nothing came at all (units that came and gave no picture make it
  // a freeze, however long). The clock is read under the lock, so a reading
  // of the statistics never runs ahead of the picture that ends a gap.
  std::lock_guard<std::mutex> lock(state_->mutex);
  const int64_t at = state_->clock ? state_->clock() : nowUs();
  state_->keyFrameRetries = 0;
  state_->lastDecodedUs = at;
  if (state_->lastFrameUs > 0) {
    const int64_t gap = at - state_->lastFrameUs;
    const bool unitsCame = state_->unitsSinceFrame > 1;  // more than the one that ends the gap
    if (gap >= kPauseUs && !unitsCame) {
      ++state_->stats.pauseCount;
      state_->stats.totalPausesDurationSec += gap / 1e6;
    } else {
      if (state_->intervals.isFreeze(gap)) {
        ++state_->stats.freezeCount;
        state_->stats.totalFreezesDurationSec += gap / 1e6;
      }
      if (gap < kPauseUs) {
        state_->intervals.add(gap);
      }
    }
  }
  state_->lastFrameUs = at;
  state_->unitsSinceFrame = 0;
  state_->recentFramesUs.push_back(at);
  while (!state_->recentFramesUs.empty() && state_->recentFramesUs.front() <= at - 1'000'000)
    state_->recentFramesUs.pop_front();
}

VideoReceiveStats VideoReceiveStream::stats() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  const int64_t at = state_->clock ? state_->clock() : nowUs();
  VideoReceiveStats stats = state_->stats;
  // A picture that stands still now is a freeze or pause already, and the
  // rate is that of the last second.
  stats.framesPerSecond = static_cast<double>(std::count_if(state_->recentFramesUs.begin(),
                                                            state_->recentFramesUs.end(),
                                                            [&](int64_t t) { return t > at - 1'000'000; }));
  if (state_->lastFrameUs > 0 && at > state_->lastFrameUs) {
    const int64_t gap = at - state_->lastFrameUs;
    const bool unitsCame = state_->unitsSinceFrame > 0;
    if (gap >= kPauseUs && !unitsCame) {
      ++stats.pauseCount;
      stats.totalPausesDurationSec += gap / 1e6;
    } else if (state_->intervals.isFreeze(gap)) {
      ++stats.freezeCount;
      stats.totalFreezesDurationSec += gap / 1e6;
    }
  }
  return stats;
}

void VideoReceiveStream::stop() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->stopped = true;
  state_->queue.clear();
  state_->requester = nullptr;
  state_->firstKeyFrame = nullptr;
}

}  // namespace rtc
