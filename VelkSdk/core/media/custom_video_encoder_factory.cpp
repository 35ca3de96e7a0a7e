/*
 * Wraps another encoder factory, the built-in one by default, and filters the formats it offers,
 * while creation requests pass straight through.
 */
#include "core/media/custom_video_encoder_factory.h"

#include "logger/log_utils.h"

namespace velksdk {

CustomVideoEncoderFactory::CustomVideoEncoderFactory(bool h264Only,
                                                     std::unique_ptr<VideoEncoderFactory> wrapped)
    : wrapped_(wrapped ? std::move(wrapped) : std::make_unique<BuiltinVideoEncoderFactory>()),
      h264_only_(h264Only) {}

std::vector<SdpVideoFormat> CustomVideoEncoderFactory::GetSupportedFormats() const {
  std::vector<SdpVideoFormat> all = wrapped_->GetSupportedFormats();
  if (!h264_only_) return all;
  std::vector<SdpVideoFormat> kept;
  for (const auto& format : all) {
    if (format.name != "H264") continue;
    auto profile = format.parameters.find("profile-level-id");
    // The first two hex digits are the H.264 profile: "42e01f" is kept, while "640c1f" (High) and
    // formats without the parameter are dropped.
    if (profile != format.parameters.end() && profile->second.compare(0, 2, "42") == 0) kept.push_back(format);
  }
  // With no match the whole list is returned, so callers may still see other codecs in H.264-only
  // mode.
  return kept.empty() ? all : kept;
}

// The format is not checked against the filter here.
std::string CustomVideoEncoderFactory::CreateVideoEncoder(const SdpVideoFormat& format) const {
  return wrapped_->CreateVideoEncoder(format);
}

void CustomVideoEncoderFactory::PrintSupportedEncoders() const {
  const std::vector<SdpVideoFormat> formats = GetSupportedFormats();
  LogUtils::d(kEncoderFactoryTag, "===== Supported Encoders =====");
  LogUtils::d(kEncoderFactoryTag, "Total: " + std::to_string(formats.size()));
  for (size_t i = 0; i < formats.size(); ++i)
    LogUtils::d(kEncoderFactoryTag, "  [" + std::to_string(i + 1) + "] " + formats[i].ToString());
  LogUtils::d(kEncoderFactoryTag, "==============================");
}

}  // namespace velksdk
