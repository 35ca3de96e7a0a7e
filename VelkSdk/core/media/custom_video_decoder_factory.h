#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/connection/session_component_base.h"
#include "core/media/shared_video_decoder_pool.h"
#include "core/media/video_decoder_factory.h"

namespace velksdk {

// A session's decoder factory over an inner one: H.264-only advertises the
// one Baseline format, so every stream of a multi-stream session negotiates
// the same codec; a shared decoder count above 0 hands H.264 decoders out as
// proxies of one SharedVideoDecoderPool.
class CustomVideoDecoderFactory : public VideoDecoderFactory, public SessionComponentBase {
 public:
  CustomVideoDecoderFactory(const std::string& sessionId, std::unique_ptr<VideoDecoderFactory> inner,
                            bool h264Only, int sharedDecoderCount);

  static SdpVideoFormat H264OnlyFormat();

  std::vector<SdpVideoFormat> GetSupportedFormats() const override;
  std::unique_ptr<rtc::VideoDecoder> CreateVideoDecoder(const SdpVideoFormat& format) override;

  void PrintSupportedDecoders() const;
  std::vector<std::string> GetSupportedDecoderFormatsAsStrings() const;
  // The pool, once the first H.264 decoder of shared mode made it.
  std::shared_ptr<SharedVideoDecoderPool> SharedPool() const;

 private:
  const std::shared_ptr<VideoDecoderFactory> inner_;
  const bool h264_only_;
  const int shared_decoder_count_;
  mutable std::mutex creation_mutex_;
  std::shared_ptr<SharedVideoDecoderPool> shared_pool_;
};

}  // namespace velksdk
