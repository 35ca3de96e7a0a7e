/*
 * Gives C access to reference-counted video frames: a handle leads to a read-only view of either
 * CPU planes or a GPU buffer, and the convert calls produce separate pixel buffers. Frames go back
 * through velk_video_frame_release, converted buffers through velk_bgra_buffer_free.
 */
#ifndef VELK_VELK_FRAME_H
#define VELK_VELK_FRAME_H

#include <stdbool.h>
#include <stdint.h>

#include "velk/velk_export.h"
#include "velk/velk_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VelkGpuBuffer {
  int32_t buffer_type;
  int32_t pixel_format;
  void* handle;
  void* reserved_handle;
  int32_t width;
  int32_t height;
  int32_t reserved;
  int32_t plane_count;
} VelkGpuBuffer;

typedef struct VelkI420Planes {
  const uint8_t* data_y;
  const uint8_t* data_u;
  const uint8_t* data_v;
  /* Strides are bytes from one row to the next and may exceed the row's width, so copy row by row.
     In I420 each chroma plane has half the width and height: 1280x720 luma goes with 640x360
     chroma. */
  int32_t stride_y;
  int32_t stride_u;
  int32_t stride_v;
  int32_t width;
  int32_t height;
} VelkI420Planes;

/* type 0: i420 planes; 1: gpu. Valid while the frame handle is held. */
typedef struct VelkVideoFrameBuffer {
  int32_t type;
  /* Only the member that type selects is meaningful; check type before reading either. */
  union {
    VelkI420Planes i420;
    VelkGpuBuffer gpu;
  } planes;
  int64_t timestamp_us;
  int32_t rotation;
  const char* stream_id;
  int32_t index;
} VelkVideoFrameBuffer;

/* Rows without gaps: stride is always 4 * width. */
typedef struct VelkBGRABuffer {
  /* Holds stride * height bytes; at 1280x720 the stride is 5120 and the size 3686400. */
  uint8_t* data;
  int32_t stride;
  int32_t width;
  int32_t height;
} VelkBGRABuffer;

/* Each added reference needs a velk_video_frame_release of its own. */
VELK_API void velk_video_frame_add_ref(VelkVideoFrameHandle frame_handle);
VELK_API void velk_video_frame_release(VelkVideoFrameHandle frame_handle);
VELK_API const VelkVideoFrameBuffer* velk_video_frame_get_buffer(VelkVideoFrameHandle frame_handle);
VELK_API bool velk_video_frame_buffer_is_gpu(const VelkVideoFrameBuffer* buffer);
VELK_API const VelkGpuBuffer* velk_video_frame_buffer_get_gpu(const VelkVideoFrameBuffer* buffer);
/* 0 for a side keeps the picture's own; free the result with velk_bgra_buffer_free. */
VELK_API VelkBGRABuffer* velk_video_frame_convert_to_bgra(VelkVideoFrameHandle frame_handle,
                                                          int width, int height);
VELK_API VelkBGRABuffer* velk_video_frame_convert_to_argb(VelkVideoFrameHandle frame_handle,
                                                          int width, int height);
VELK_API void velk_bgra_buffer_free(VelkBGRABuffer* buffer);

#ifdef __cplusplus
}
#endif

#endif
