#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/media/video_decoder_settings.h"
#include "rtc/VideoDecoder.h"

namespace velksdk {

// Many streams sharing at most N real decoders per resolution. A backend
// decodes the units of all its proxies in arrival order and gives every
// picture back to the proxy whose unit made it (found by a substitute RTP
// timestamp). One decoder's references are shared across streams, so this is
// right only when every frame is an IDR frame.
class SharedVideoDecoderPool : public std::enable_shared_from_this<SharedVideoDecoderPool> {
 public:
  using DecoderCreator = std::function<std::unique_ptr<rtc::VideoDecoder>()>;
  static constexpr size_t kMaxPending = 512;

  class Backend;

  // One stream's decoder: gets its backend when it is configured (by the
  // stream's first unit unless Configure was called).
  class Proxy : public rtc::VideoDecoder {
   public:
    explicit Proxy(std::shared_ptr<SharedVideoDecoderPool> pool);
    ~Proxy() override;

    bool Configure(const VideoDecoderSettings& settings);
    int Release();
    bool HasBackend() const { return backend_ != nullptr; }
    // "SharedPool(<real decoder's name>)"; "SharedPool()" without a backend.
    std::string ImplementationName() const;

    std::optional<rtc::VideoFrame> decode(const rtc::EncodedFrame& frame) override;
    const char* implementation() const override { return "SharedPool"; }

    // Used by the backend, under its pending mutex: a picture of this proxy's
    // made while another proxy's unit was decoded.
    void Park(rtc::VideoFrame frame);

   private:
    std::shared_ptr<SharedVideoDecoderPool> pool_;
    std::shared_ptr<Backend> backend_;
    bool configure_tried_ = false;
    std::optional<rtc::VideoFrame> parked_;  // guarded by the backend's pending mutex
  };

  class Backend {
   public:
    Backend(std::unique_ptr<rtc::VideoDecoder> decoder);
    bool Configured() const { return decoder_ != nullptr; }
    // The picture for `proxy`'s unit, if the decoder gave one for it now or
    // earlier; pictures for other proxies go to them.
    std::optional<rtc::VideoFrame> Decode(Proxy* proxy, const rtc::EncodedFrame& frame);
    void Forget(Proxy* proxy);
    std::string ImplementationName();
    size_t PendingCount();

    // Parking needs the pending mutex.
    std::mutex& PendingMutex() { return pending_mutex_; }

   private:
    struct Pending {
      uint32_t key;
      uint32_t incoming_timestamp;
      Proxy* proxy;
    };
    // A picture back to the proxy of its unit; the one for `caller` is returned.
    std::optional<rtc::VideoFrame> Decoded(rtc::VideoFrame frame, Proxy* caller);

    std::unique_ptr<rtc::VideoDecoder> decoder_;
    std::mutex decode_mutex_;
    std::mutex pending_mutex_;
    std::deque<Pending> pending_;
    uint32_t sequence_ = 0;
  };

  SharedVideoDecoderPool(std::string sessionId, int maxPerResolution, DecoderCreator creator);

  std::unique_ptr<Proxy> CreateProxy();
  std::shared_ptr<Backend> Acquire(const VideoDecoderSettings& settings);
  // Backends made so far at a resolution.
  size_t BackendCount(int width, int height) const;

 private:
  struct Bucket {
    std::vector<std::shared_ptr<Backend>> backends;
    unsigned next = 0;
  };

  const std::string session_id_;
  const int max_per_resolution_;
  const DecoderCreator creator_;
  mutable std::mutex pool_mutex_;
  std::map<std::pair<int, int>, Bucket> buckets_;
};

}  // namespace velksdk
