/*
 * Picks a decoder by codec name, ignoring case. A name added to supports needs a branch in create
 * too, which otherwise returns nullptr for it.
 */
#include <strings.h>

#include "AvcodecDecoder.h"
#include "VpxDecoder.h"
#include "rtc/VideoDecoder.h"

namespace rtc {

bool VideoDecoderFactory::supports(const std::string& codec) {
  for (const char* name : {"H264", "H265", "VP8", "VP9"})
    if (strcasecmp(name, codec.c_str()) == 0) return true;
  return false;
}

std::unique_ptr<VideoDecoder> VideoDecoderFactory::create(const std::string& codec, int threads) {
  // The flag selects H265 over H264, and below VP9 over VP8; the thread count reaches only
  // AvcodecDecoder.
  if (strcasecmp(codec.c_str(), "H264") == 0) return AvcodecDecoder::open(false, threads);
  if (strcasecmp(codec.c_str(), "H265") == 0) return AvcodecDecoder::open(true, threads);
  if (strcasecmp(codec.c_str(), "VP8") == 0) return VpxDecoder::open(false);
  if (strcasecmp(codec.c_str(), "VP9") == 0) return VpxDecoder::open(true);
  return nullptr;
}

}  // namespace rtc
