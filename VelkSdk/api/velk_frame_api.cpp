// Frame handles and their conversion for C callers.
#include <libyuv.h>

#include "api/frame_adapter.h"
#include "logger/log_utils.h"

using velksdk::LogUtils;
using velksdk::VelkBGRABufferImpl;
using velksdk::VelkVideoFrameImpl;

namespace {

// Frame handles are real addresses, unlike session handles, so a handle must not be used after its
// last reference is released.
VelkVideoFrameImpl* Impl(VelkVideoFrameHandle handle) {
  return reinterpret_cast<VelkVideoFrameImpl*>(handle);
}

enum class Format { kArgb, kBgra };

// Both public conversions end here. A width or height of 0 or less keeps the source size on that
// axis alone: a 1280x720 frame with width 640 and height 0 becomes 640x720, with no regard to the
// aspect ratio.
VelkBGRABuffer* Convert(VelkVideoFrameHandle handle, int width, int height, Format format,
                        const char* function) {
  if (!handle) {
    LogUtils::e(function, "frame_handle is null");
    return nullptr;
  }
  // The local shared pointer keeps the planes alive until the conversion is done.
  std::shared_ptr<const rtc::I420Buffer> source = Impl(handle)->buffer;
  if (!source) {
    LogUtils::e(function, "webrtc buffer is null");
    return nullptr;
  }
  const int w = source->width();
  const int h = source->height();
  const int W = width > 0 ? width : w;
  const int H = height > 0 ? height : h;
  // Bounded so that the sizes below cannot overflow.
  if (W > 16384 || H > 16384 || w > 16384 || h > 16384) {
    LogUtils::e(function, "size above 16384: " + std::to_string(W) + "x" + std::to_string(H));
    return nullptr;
  }
  // At the 16384 limit the stride is 65536 bytes and the pixels take 1073741824 bytes, which still
  // fits a 32-bit int.
  auto* result = new (std::nothrow) VelkBGRABufferImpl();
  if (!result) return nullptr;
  const uint8_t* y = source->dataY();
  const uint8_t* u = source->dataU();
  const uint8_t* v = source->dataV();
  int strideY = source->strideY();
  int strideU = source->strideU();
  int strideV = source->strideV();
  if (W != w || H != h) {
    // I420 chroma has half the resolution, rounded up so that odd sizes keep their last column and
    // row. For 5x3 that gives 3x2 chroma planes, and scratch holds 15 + 2 * 6 = 27 bytes: Y at 0,
    // U at 15, V at 21.
    const size_t cw = (static_cast<size_t>(W) + 1) / 2;
    const size_t ch = (static_cast<size_t>(H) + 1) / 2;
    const size_t lumaSize = static_cast<size_t>(W) * H;
    result->scratch.resize(lumaSize + 2 * cw * ch);
    uint8_t* sy = result->scratch.data();
    uint8_t* su = sy + lumaSize;
    uint8_t* sv = su + cw * ch;
    libyuv::I420Scale(y, strideY, u, strideU, v, strideV, w, h, sy, W, su, static_cast<int>(cw),
                      sv, static_cast<int>(cw), W, H, libyuv::kFilterBilinear);
    // From here the conversion reads the scaled planes, so pointers and strides have to change
    // together.
    y = sy;
    u = su;
    v = sv;
    strideY = W;
    strideU = strideV = static_cast<int>(cw);
  }
  result->pixels.resize(static_cast<size_t>(W) * H * 4);
  // libyuv names these formats by the 32-bit word, so on a little-endian machine ARGB lies in
  // memory as B, G, R, A and BGRA as A, R, G, B.
  if (format == Format::kArgb) {
    libyuv::I420ToARGB(y, strideY, u, strideU, v, strideV, result->pixels.data(), W * 4, W, H);
  } else {
    libyuv::I420ToBGRA(y, strideY, u, strideU, v, strideV, result->pixels.data(), W * 4, W, H);
  }
  // data points into the vector owned by the same object, so pixels must not be resized after
  // this.
  result->buffer.data = result->pixels.data();
  result->buffer.stride = W * 4;
  result->buffer.width = W;
  result->buffer.height = H;
  return &result->buffer;
}

}  // namespace

namespace velksdk {

void CppVideoFrameObserver2Wrapper::OnFrame(const rtc::VideoFrame& frame, std::string streamId,
                                            int index) {
  if (!active_) return;
  if (!c_observer_.on_frame) {
    LogUtils::e("CppVideoFrameObserver2Wrapper::OnFrame", "c_observer.on_frame is null");
    return;
  }
  // The new frame starts with a count of 1, which belongs to this function.
  auto* impl = new VelkVideoFrameImpl();
  impl->buffer = frame.buffer;
  impl->timestamp_us = frame.timestampUs;
  impl->rotation = static_cast<int32_t>(frame.rotation);
  impl->stream_id = std::move(streamId);
  impl->index = index;
  auto handle = reinterpret_cast<VelkVideoFrameHandle>(impl);
  c_observer_.on_frame(c_observer_.user_data, handle);
  // Gives up that first reference. A callback that keeps the frame must call
  // velk_video_frame_add_ref before it returns, or the frame is deleted here.
  velk_video_frame_release(handle);
}

}  // namespace velksdk

extern "C" {

VELK_API void velk_video_frame_add_ref(VelkVideoFrameHandle frame_handle) {
  if (!frame_handle) return LogUtils::e(__func__, "frame_handle is null");
  Impl(frame_handle)->ref_count.fetch_add(1, std::memory_order_relaxed);
}

VELK_API void velk_video_frame_release(VelkVideoFrameHandle frame_handle) {
  if (!frame_handle) return LogUtils::e(__func__, "frame_handle is null");
  // fetch_sub returns the old value, so 1 means this was the last reference. The acquire-release
  // order makes what other threads did with the frame visible before the delete.
  if (Impl(frame_handle)->ref_count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete Impl(frame_handle);
  }
}

// The view is filled once and then shared by later calls. Its pointers lead into the frame's own
// string and planes, so it is valid only while the caller holds a reference.
VELK_API const VelkVideoFrameBuffer* velk_video_frame_get_buffer(VelkVideoFrameHandle frame_handle) {
  if (!frame_handle) {
    LogUtils::e(__func__, "frame_handle is null");
    return nullptr;
  }
  VelkVideoFrameImpl* frame = Impl(frame_handle);
  // Keeps two threads from filling the view at the same time.
  std::lock_guard<std::mutex> lock(frame->view_mutex);
  if (!frame->view_ready) {
    VelkVideoFrameBuffer& view = frame->view;
    view = VelkVideoFrameBuffer{};
    view.timestamp_us = frame->timestamp_us;
    view.rotation = frame->rotation;
    view.stream_id = frame->stream_id.c_str();
    view.index = frame->index;
    if (frame->buffer) {
      // Decoded pictures are always I420 here: there is no hardware decoder.
      view.type = 0;
      view.planes.i420.data_y = frame->buffer->dataY();
      view.planes.i420.data_u = frame->buffer->dataU();
      view.planes.i420.data_v = frame->buffer->dataV();
      view.planes.i420.stride_y = frame->buffer->strideY();
      view.planes.i420.stride_u = frame->buffer->strideU();
      view.planes.i420.stride_v = frame->buffer->strideV();
      view.planes.i420.width = frame->buffer->width();
      view.planes.i420.height = frame->buffer->height();
    }
    frame->view_ready = true;
  }
  return &frame->view;
}

VELK_API bool velk_video_frame_buffer_is_gpu(const VelkVideoFrameBuffer* buffer) {
  if (!buffer) {
    LogUtils::e(__func__, "buffer is null");
    return false;
  }
  // Views from velk_video_frame_get_buffer have type 0, so this gives false for them.
  return buffer->type == 1;
}

VELK_API const VelkGpuBuffer* velk_video_frame_buffer_get_gpu(const VelkVideoFrameBuffer* buffer) {
  if (!buffer) {
    LogUtils::e(__func__, "buffer is null");
    return nullptr;
  }
  // planes is read according to type, so the gpu member is handed out only when the type says that
  // it is the one in use.
  if (buffer->type != 1) {
    LogUtils::e(__func__, "buffer type is not GPU");
    return nullptr;
  }
  return &buffer->planes.gpu;
}

VELK_API VelkBGRABuffer* velk_video_frame_convert_to_bgra(VelkVideoFrameHandle frame_handle,
                                                          int width, int height) {
  return Convert(frame_handle, width, height, Format::kBgra, __func__);
}

VELK_API VelkBGRABuffer* velk_video_frame_convert_to_argb(VelkVideoFrameHandle frame_handle,
                                                          int width, int height) {
  return Convert(frame_handle, width, height, Format::kArgb, __func__);
}

// Frees the pixels as well, so buffer->data ends with it. Null is allowed, as delete ignores it.
VELK_API void velk_bgra_buffer_free(VelkBGRABuffer* buffer) {
  // The public struct is the first member of its owner.
  delete reinterpret_cast<VelkBGRABufferImpl*>(buffer);
}

}  // extern "C"
