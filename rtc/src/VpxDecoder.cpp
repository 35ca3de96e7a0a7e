/*
 * Turns encoded VP8 or VP9 frames into I420 pictures through one libvpx context. open sets the
 * context up, decode feeds it one frame at a time, and the destructor releases it.
 */
#include "VpxDecoder.h"

#include <vpx/vp8dx.h>

namespace rtc {

std::unique_ptr<VpxDecoder> VpxDecoder::open(bool vp9) {
  std::unique_ptr<VpxDecoder> decoder(new VpxDecoder());
  vpx_codec_dec_cfg_t config{};
  config.threads = 1;
  if (vpx_codec_dec_init(&decoder->context_, vp9 ? vpx_codec_vp9_dx() : vpx_codec_vp8_dx(), &config, 0) !=
      VPX_CODEC_OK)
    return nullptr;
  // Set only once the init has succeeded, so the destructor does not destroy a context that was
  // never set up.
  decoder->opened_ = true;
  decoder->vp9_ = vp9;
  return decoder;
}

VpxDecoder::~VpxDecoder() {
  if (opened_) vpx_codec_destroy(&context_);
}

std::optional<VideoFrame> VpxDecoder::decode(const EncodedFrame& frame) {
  if (frame.data.empty() ||
      vpx_codec_decode(&context_, frame.data.data(), static_cast<unsigned>(frame.data.size()), nullptr, 0) !=
          VPX_CODEC_OK)
    return std::nullopt;
  // libvpx decodes what it can of a frame whose references were lost.
  int corrupted = 0;
  // Asked for VP8 only. A frame marked corrupted gives no picture, although the decoder has
  // already taken in its data.
  if (!vp9_ && vpx_codec_control(&context_, VP8D_GET_FRAME_CORRUPTED, &corrupted) == VPX_CODEC_OK && corrupted)
    return std::nullopt;
  vpx_codec_iter_t iter = nullptr;
  std::optional<VideoFrame> result;
  // Drains the pictures of this call; if there are several, the last I420 one is returned.
  while (vpx_image_t* image = vpx_codec_get_frame(&context_, &iter)) {
    if (image->fmt != VPX_IMG_FMT_I420) continue;
    int w = static_cast<int>(image->d_w), h = static_cast<int>(image->d_h);
    const uint8_t* planes[3] = {image->planes[0], image->planes[1], image->planes[2]};
    const int strides[3] = {image->stride[0], image->stride[1], image->stride[2]};
    VideoFrame made;
    made.buffer = I420Buffer::copyOf(planes, strides, w, h);
    made.rtpTimestamp = frame.rtpTimestamp;
    made.timestampUs = frame.receiveTimeUs;
    result = std::move(made);
  }
  return result;
}

}  // namespace rtc
