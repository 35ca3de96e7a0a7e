/*
 * Each proxy asks the pool for a backend once, then sends its units there. The backend swaps the
 * RTP timestamp for its own key, decodes, and uses the key on the picture to find the owner and
 * restore the timestamp. Decoding is serialized by the decode mutex; the pending mutex guards the
 * unit list and the parked pictures, and is taken after the decode mutex when both are needed.
 * Backends hold plain proxy pointers, so a proxy must be forgotten before it goes away.
 */
#include "core/media/shared_video_decoder_pool.h"

#include "logger/log_utils.h"

namespace velksdk {
namespace {
constexpr const char* kTag = "SharedVideoDecoderPool";
}

SharedVideoDecoderPool::SharedVideoDecoderPool(std::string sessionId, int maxPerResolution,
                                               DecoderCreator creator)
    : session_id_(std::move(sessionId)), max_per_resolution_(maxPerResolution), creator_(std::move(creator)) {}

std::unique_ptr<SharedVideoDecoderPool::Proxy> SharedVideoDecoderPool::CreateProxy() {
  // Needs the pool to be owned by a shared_ptr already; the proxy then keeps the pool alive.
  return std::make_unique<Proxy>(shared_from_this());
}

std::shared_ptr<SharedVideoDecoderPool::Backend> SharedVideoDecoderPool::Acquire(
    const VideoDecoderSettings& settings) {
  // If either side is missing, the request joins the common 0x0 bucket: 1280x0 is filed as 0x0.
  const bool sized = settings.max_render_width > 0 && settings.max_render_height > 0;
  const std::pair<int, int> key =
      sized ? std::make_pair(settings.max_render_width, settings.max_render_height) : std::make_pair(0, 0);
  std::lock_guard<std::mutex> lock(pool_mutex_);
  Bucket& bucket = buckets_[key];
  // Backends are added up to the limit, then handed out in turn. With a limit of 2, calls one and
  // two create, call three gets the first and call four the second.
  if (static_cast<int>(bucket.backends.size()) < max_per_resolution_) {
    auto backend = std::make_shared<Backend>(creator_ ? creator_() : nullptr);
    if (backend->Configured()) {
      bucket.backends.push_back(backend);
      LogUtils::i(kTag, "[" + session_id_ + "] backend " + std::to_string(bucket.backends.size()) + "/" +
                            std::to_string(max_per_resolution_) + " created for " +
                            std::to_string(key.first) + "x" + std::to_string(key.second));
      return backend;
    }
    LogUtils::e(kTag, "[" + session_id_ + "] failed to configure backend decoder");
    // If creation fails but earlier backends exist, the stream shares one of those instead.
    if (bucket.backends.empty()) return nullptr;
  }
  if (bucket.backends.empty()) return nullptr;
  const unsigned i = bucket.next++;
  return bucket.backends[i % bucket.backends.size()];
}

size_t SharedVideoDecoderPool::BackendCount(int width, int height) const {
  std::lock_guard<std::mutex> lock(pool_mutex_);
  // A lookup by find, so that asking for a count does not create an empty bucket.
  auto found = buckets_.find({width, height});
  return found == buckets_.end() ? 0 : found->second.backends.size();
}

SharedVideoDecoderPool::Backend::Backend(std::unique_ptr<rtc::VideoDecoder> decoder)
    : decoder_(std::move(decoder)) {}

std::optional<rtc::VideoFrame> SharedVideoDecoderPool::Backend::Decode(Proxy* proxy,
                                                                      const rtc::EncodedFrame& frame) {
  std::lock_guard<std::mutex> decodeLock(decode_mutex_);
  // Streams may use equal RTP timestamps, so a counter shared by all proxies of this backend tells
  // their units apart.
  const uint32_t key = ++sequence_;
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    // Units that yield no picture would stay listed, so the oldest are dropped beyond kMaxPending;
    // a picture arriving for a dropped unit is discarded.
    pending_.push_back(Pending{key, frame.rtpTimestamp, proxy});
    while (pending_.size() > kMaxPending) pending_.pop_front();
  }
  rtc::EncodedFrame copy = frame;
  copy.rtpTimestamp = key;
  // The pending mutex is free during decoding, so another proxy can detach or collect a parked
  // picture meanwhile.
  std::optional<rtc::VideoFrame> picture = decoder_->decode(copy);
  if (!picture) return std::nullopt;
  return Decoded(std::move(*picture), proxy);
}

std::optional<rtc::VideoFrame> SharedVideoDecoderPool::Backend::Decoded(rtc::VideoFrame frame, Proxy* caller) {
  std::lock_guard<std::mutex> lock(pending_mutex_);
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (it->key != frame.rtpTimestamp) continue;
    Proxy* owner = it->proxy;
    frame.rtpTimestamp = it->incoming_timestamp;
    pending_.erase(it);
    if (owner == caller) return frame;
    // The owner is null once its proxy has been released, and the picture is then dropped. Park
    // runs under the pending mutex held here.
    if (owner) owner->Park(std::move(frame));
    return std::nullopt;
  }
  return std::nullopt;  // no unit of ours made it
}

void SharedVideoDecoderPool::Backend::Forget(Proxy* proxy) {
  std::lock_guard<std::mutex> lock(pending_mutex_);
  for (auto& entry : pending_)
    if (entry.proxy == proxy) entry.proxy = nullptr;
}

std::string SharedVideoDecoderPool::Backend::ImplementationName() {
  std::lock_guard<std::mutex> lock(decode_mutex_);
  return decoder_ ? decoder_->implementation() : "";
}

size_t SharedVideoDecoderPool::Backend::PendingCount() {
  std::lock_guard<std::mutex> lock(pending_mutex_);
  return pending_.size();
}

SharedVideoDecoderPool::Proxy::Proxy(std::shared_ptr<SharedVideoDecoderPool> pool) : pool_(std::move(pool)) {}

SharedVideoDecoderPool::Proxy::~Proxy() { Release(); }

bool SharedVideoDecoderPool::Proxy::Configure(const VideoDecoderSettings& settings) {
  Release();
  // Set even if no backend is found, so decode does not try again for each unit; an explicit
  // Configure still can.
  configure_tried_ = true;
  backend_ = pool_ ? pool_->Acquire(settings) : nullptr;
  return backend_ != nullptr;
}

int SharedVideoDecoderPool::Proxy::Release() {
  if (backend_) {
    // Forget comes first: afterwards no backend can park a picture here, so the reset below is
    // final. The backend is let go only after the lock on its mutex has ended.
    backend_->Forget(this);
    std::lock_guard<std::mutex> lock(backend_->PendingMutex());
    parked_.reset();
  }
  backend_.reset();
  return 0;
}

std::string SharedVideoDecoderPool::Proxy::ImplementationName() const {
  return "SharedPool(" + (backend_ ? backend_->ImplementationName() : std::string()) + ")";
}

void SharedVideoDecoderPool::Proxy::Park(rtc::VideoFrame frame) { parked_ = std::move(frame); }

std::optional<rtc::VideoFrame> SharedVideoDecoderPool::Proxy::decode(const rtc::EncodedFrame& frame) {
  // The layer has no set-up step: the first unit configures, without a render size.
  if (!backend_ && !configure_tried_) Configure(VideoDecoderSettings{frame.codec});
  if (!backend_) return std::nullopt;
  std::optional<rtc::VideoFrame> picture = backend_->Decode(this, frame);
  if (picture) return picture;
  // This unit gave no picture of its own, so hand out one that another proxy's decode call left
  // here, if there is one.
  std::lock_guard<std::mutex> lock(backend_->PendingMutex());
  std::optional<rtc::VideoFrame> parked = std::move(parked_);
  // Moving from an optional leaves it engaged, so without the reset the next call would return an
  // emptied picture.
  parked_.reset();
  return parked;
}

}  // namespace velksdk
