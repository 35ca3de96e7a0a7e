#include "AvcodecDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace rtc {
namespace {

// The decoder's own picture, without a copy: a reference to its pooled planes,
// which the decoder writes again only once the last reference is gone.
std::shared_ptr<const I420Buffer> shareOf(const AVFrame* picture) {
  AVFrame* kept = av_frame_clone(picture);
  if (!kept) return nullptr;
  std::shared_ptr<const void> keep(kept, [](const void* frame) {
    AVFrame* owned = static_cast<AVFrame*>(const_cast<void*>(frame));
    av_frame_free(&owned);
  });
  const uint8_t* planes[3] = {kept->data[0], kept->data[1], kept->data[2]};
  const int strides[3] = {kept->linesize[0], kept->linesize[1], kept->linesize[2]};
  return I420Buffer::over(planes, strides, kept->width, kept->height, std::move(keep));
}

}  // namespace

std::unique_ptr<AvcodecDecoder> AvcodecDecoder::open(bool hevc, int threads) {
  const AVCodec* codec = avcodec_find_decoder(hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
  if (!codec) return nullptr;
  std::unique_ptr<AvcodecDecoder> decoder(new AvcodecDecoder());
  decoder->context_ = avcodec_alloc_context3(codec);
  decoder->picture_ = av_frame_alloc();
  decoder->packet_ = av_packet_alloc();
  if (!decoder->context_ || !decoder->picture_ || !decoder->packet_) return nullptr;
  decoder->context_->thread_type = FF_THREAD_SLICE;
  decoder->context_->thread_count = threads > 0 ? threads : 1;
  decoder->context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
  if (avcodec_open2(decoder->context_, codec, nullptr) < 0) return nullptr;
  return decoder;
}

AvcodecDecoder::~AvcodecDecoder() {
  av_packet_free(&packet_);
  av_frame_free(&picture_);
  avcodec_free_context(&context_);
}

std::optional<VideoFrame> AvcodecDecoder::decode(const EncodedFrame& frame) {
  if (frame.data.empty()) return std::nullopt;
  packet_->data = const_cast<uint8_t*>(frame.data.data());
  packet_->size = static_cast<int>(frame.data.size());
  int sent = avcodec_send_packet(context_, packet_);
  av_packet_unref(packet_);
  if (sent < 0) return std::nullopt;
  std::optional<VideoFrame> result;
  while (avcodec_receive_frame(context_, picture_) == 0) {
    auto format = static_cast<AVPixelFormat>(picture_->format);
    // A picture with parts concealed (a lost slice, a missing reference) is
    // not the phone's picture: the caller waits for a key frame instead.
    const bool damaged = picture_->decode_error_flags != 0 || (picture_->flags & AV_FRAME_FLAG_CORRUPT) != 0;
    if (damaged) {
      result.reset();
      av_frame_unref(picture_);
      continue;
    }
    if (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) {
      VideoFrame made;
      made.buffer = shareOf(picture_);
      if (!made.buffer) {
        av_frame_unref(picture_);
        continue;
      }
      made.rtpTimestamp = frame.rtpTimestamp;
      made.timestampUs = frame.receiveTimeUs;
      result = std::move(made);  // the newest wins; low delay gives one per unit
    }
    av_frame_unref(picture_);
  }
  return result;
}

}  // namespace rtc
