/*
 * Says whether a codec format is supported by looking for an equal entry in the factory's list.
 */
#include "core/media/video_decoder_factory.h"

#include <algorithm>

namespace velksdk {

bool VideoDecoderFactory::QueryCodecSupport(const SdpVideoFormat& format) const {
  const std::vector<SdpVideoFormat> formats = GetSupportedFormats();
  return std::find(formats.begin(), formats.end(), format) != formats.end();
}

}  // namespace velksdk
