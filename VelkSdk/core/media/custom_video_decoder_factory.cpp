/*
 * Wraps another decoder factory, optionally narrowing the advertised formats to one H.264 entry
 * and optionally letting H.264 streams share decoders. Without sharing, requests pass straight to
 * the inner factory. With it, H.264 requests get a proxy from one pool, built at the first such
 * request and used for all later ones.
 */
#include "core/media/custom_video_decoder_factory.h"

#include "logger/log_utils.h"

namespace velksdk {
namespace {
constexpr const char* kTag = "CustomVideoDecoderFactory";
}

CustomVideoDecoderFactory::CustomVideoDecoderFactory(const std::string& sessionId,
                                                     std::unique_ptr<VideoDecoderFactory> inner,
                                                     bool h264Only, int sharedDecoderCount)
    : SessionComponentBase("CustomVideoDecoderFactory", sessionId),
      inner_(std::move(inner)),
      h264_only_(h264Only),
      shared_decoder_count_(sharedDecoderCount) {
  // A count of 0 or less means sharing is off, here and in CreateVideoDecoder.
  if (shared_decoder_count_ > 0) {
    LogUtils::w(log_tag_, "[SHARED_DECODER_ENABLED] shared_decoder_count=" +
                              std::to_string(shared_decoder_count_) +
                              ": all streams share decoders per resolution. Requires every frame to be an "
                              "IDR keyframe; P-frames will decode against other streams' references "
                              "(corruption/cross-stream images). Set shared_decoder_count=0 if any "
                              "rendering issue appears.");
  }
}

SdpVideoFormat CustomVideoDecoderFactory::H264OnlyFormat() {
  return SdpVideoFormat("H264", {{"level-asymmetry-allowed", "1"},
                                 {"packetization-mode", "1"},
                                 {"profile-level-id", "42001f"}});
}

std::vector<SdpVideoFormat> CustomVideoDecoderFactory::GetSupportedFormats() const {
  // Narrows only what is advertised: CreateVideoDecoder does not look at this flag and still
  // passes other formats on.
  if (h264_only_) return {H264OnlyFormat()};
  return inner_ ? inner_->GetSupportedFormats() : std::vector<SdpVideoFormat>{};
}

std::unique_ptr<rtc::VideoDecoder> CustomVideoDecoderFactory::CreateVideoDecoder(
    const SdpVideoFormat& format) {
  // The name must match exactly, including case. Other formats, such as VP9, go to the inner
  // factory even when sharing is on.
  if (shared_decoder_count_ > 0 && format.name == "H264") {
    std::shared_ptr<SharedVideoDecoderPool> pool;
    {
      // Guards the creation, so that two streams starting together end up with the same pool.
      std::lock_guard<std::mutex> lock(creation_mutex_);
      if (!shared_pool_) {
        // The lambda holds its own reference to the inner factory and a copy of the format, so the
        // pool can outlive this object. Every decoder it makes uses the format of the first
        // request, even if a later one has other parameters.
        std::shared_ptr<VideoDecoderFactory> inner = inner_;
        const SdpVideoFormat first = format;
        shared_pool_ = std::make_shared<SharedVideoDecoderPool>(
            session_id_, shared_decoder_count_,
            [inner, first]() -> std::unique_ptr<rtc::VideoDecoder> {
              return inner ? inner->CreateVideoDecoder(first) : nullptr;
            });
      }
      pool = shared_pool_;
    }
    // Called on a local reference after the lock is released, so making a proxy does not hold up
    // other callers.
    return pool->CreateProxy();
  }
  return inner_ ? inner_->CreateVideoDecoder(format) : nullptr;
}

// Logs under the fixed tag, not the session's, and numbers the formats from 1.
void CustomVideoDecoderFactory::PrintSupportedDecoders() const {
  const std::vector<std::string> formats = GetSupportedDecoderFormatsAsStrings();
  LogUtils::t(kTag, "===== Supported Decoders =====");
  LogUtils::t(kTag, "Total: " + std::to_string(formats.size()));
  for (size_t i = 0; i < formats.size(); ++i)
    LogUtils::t(kTag, "  [" + std::to_string(i + 1) + "] " + formats[i]);
  LogUtils::t(kTag, "==============================");
}

std::vector<std::string> CustomVideoDecoderFactory::GetSupportedDecoderFormatsAsStrings() const {
  std::vector<std::string> out;
  for (const auto& format : GetSupportedFormats()) out.push_back(format.ToString());
  return out;
}

// Null until the first H.264 request with sharing on.
std::shared_ptr<SharedVideoDecoderPool> CustomVideoDecoderFactory::SharedPool() const {
  std::lock_guard<std::mutex> lock(creation_mutex_);
  return shared_pool_;
}

}  // namespace velksdk
