/*
 * Wraps libvpx so that a test gets one encoded VP8 frame per call. The constructor sets up the
 * codec and a single picture, which next() redraws, encodes and collects the output of. Check ok()
 * before the first next(), as a failed codec set-up is reported only there.
 */
#pragma once

#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <vector>

#include "rtc/EncodedFrame.h"

namespace rtc::test {

// Makes real VP8 access units of a small grey picture; key frames only when asked.
class Vp8TestEncoder {
 public:
  Vp8TestEncoder(int width = 64, int height = 48) : width_(width), height_(height) {
    vpx_codec_enc_cfg_t config;
    vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &config, 0);
    config.g_w = width;
    config.g_h = height;
    // No lookahead: a picture's packet comes out in the same next() call, not some frames later.
    config.g_lag_in_frames = 0;
    config.kf_mode = VPX_KF_DISABLED;
    ok_ = vpx_codec_enc_init(&codec_, vpx_codec_vp8_cx(), &config, 0) == VPX_CODEC_OK;
    vpx_img_alloc(&image_, VPX_IMG_FMT_I420, width, height, 1);
  }
  ~Vp8TestEncoder() {
    vpx_img_free(&image_);
    if (ok_) vpx_codec_destroy(&codec_);
  }
  bool ok() const { return ok_; }

  EncodedFrame next(bool key) {
    // Rows are filled to the full stride, and adding pts_ shifts the pattern by one each call, so
    // successive pictures differ.
    for (int plane = 0; plane < 3; ++plane) {
      int rows = plane ? (height_ + 1) / 2 : height_;
      for (int row = 0; row < rows; ++row)
        for (int x = 0; x < image_.stride[plane]; ++x)
          image_.planes[plane][row * image_.stride[plane] + x] = static_cast<unsigned char>(x + row + pts_);
    }
    EncodedFrame frame;
    frame.codec = "VP8";
    vpx_codec_encode(&codec_, &image_, pts_++, 1, key ? VPX_EFLAG_FORCE_KF : 0, VPX_DL_REALTIME);
    vpx_codec_iter_t iter = nullptr;
    while (const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(&codec_, &iter)) {
      if (packet->kind != VPX_CODEC_CX_FRAME_PKT) continue;
      auto* data = static_cast<const uint8_t*>(packet->data.frame.buf);
      // The packet's buffer belongs to the codec and may be reused by the next encode, so the
      // bytes are copied.
      frame.data.insert(frame.data.end(), data, data + packet->data.frame.sz);
      // Taken from the packet, not from key: the encoder makes its first frame a key frame even
      // unasked.
      frame.keyFrame = (packet->data.frame.flags & VPX_FRAME_IS_KEY) != 0;
    }
    return frame;
  }

 private:
  int width_, height_;
  bool ok_ = false;
  vpx_codec_ctx_t codec_{};
  vpx_image_t image_{};
  vpx_codec_pts_t pts_ = 0;
};

}  // namespace rtc::test
