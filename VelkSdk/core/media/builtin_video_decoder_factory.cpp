/*
 * Lists the built-in software video formats and creates a decoder for a requested one. H.265 goes
 * through H265DecoderImpl, while other names go to the WebRTC layer's factory.
 */
#include "core/media/builtin_video_decoder_factory.h"

#include <strings.h>
#include <thread>

#include "core/media/h265_decoder_impl.h"

namespace velksdk {

BuiltinVideoDecoderFactory::BuiltinVideoDecoderFactory(std::string threadTrial)
    : thread_trial_(std::move(threadTrial)) {}

std::vector<SdpVideoFormat> BuiltinVideoDecoderFactory::GetSupportedFormats() const {
  // H.264 first: what the cloud side streams. H.265 comes after the H.264 formats.
  std::vector<SdpVideoFormat> formats{
      SdpVideoFormat("H264", {{"level-asymmetry-allowed", "1"},
                              {"packetization-mode", "1"},
                              {"profile-level-id", "42e01f"}}),
      SdpVideoFormat("H264", {{"level-asymmetry-allowed", "1"},
                              {"packetization-mode", "1"},
                              {"profile-level-id", "42001f"}}),
      SdpVideoFormat("VP8"),
      SdpVideoFormat("VP9", {{"profile-id", "0"}}),
  };
  // Listed only when the decoder reports support at run time, so an offer built from this list
  // does not promise H.265 without it.
  if (H265DecoderImpl::IsSupported()) formats.push_back(SdpVideoFormat("H265", {{"packetization-mode", "1"}}));
  return formats;
}

std::unique_ptr<rtc::VideoDecoder> BuiltinVideoDecoderFactory::CreateVideoDecoder(
    const SdpVideoFormat& format) {
  // Names are compared without regard to case, so "h265" matches too. This branch comes first
  // because H.265 has its own decoder class.
  if (strcasecmp(format.name.c_str(), "H265") == 0) {
    auto decoder = std::make_unique<H265DecoderImpl>(thread_trial_);
    VideoDecoderSettings settings;
    settings.codec = "H265";
    // hardware_concurrency may return 0 when the core count is unknown, and that 0 is passed on
    // unchanged.
    settings.number_of_cores = static_cast<int>(std::thread::hardware_concurrency());
    // One that cannot be set up is still handed out: it answers every unit uninitialised.
    decoder->Configure(settings);
    return decoder;
  }
  // An unknown name gives a null decoder, which callers must check for.
  if (!rtc::VideoDecoderFactory::supports(format.name)) return nullptr;
  return rtc::VideoDecoderFactory::create(format.name);
}

}  // namespace velksdk
