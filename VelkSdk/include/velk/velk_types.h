/*
 * Holds the plain C vocabulary that the client, session and frame headers share: result codes,
 * settings structs and handle types.
 */
#ifndef VELK_VELK_TYPES_H
#define VELK_VELK_TYPES_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum VelkErrorCode {
  /* Zero is success, so a code used directly as a condition is true on failure. */
  VELK_SUCCESS = 0,
  VELK_INVALID_PARAMETER = 100011,
  VELK_REQUEST_FAILED = 100013,
  VELK_NOT_SUPPORTED = 100014,
  VELK_DATA_CHANNEL_ERROR = 102001,
  VELK_DATA_CHANNEL_CLOSED = 102002
} VelkErrorCode;

typedef enum VelkSdkType {
  VELK_SDK_TYPE_CLOUD_PHONE_PAAS = 0,
  VELK_SDK_TYPE_CLOUD_STREAM = 1
} VelkSdkType;

/* Given to velk_client_init; null texts count as empty. */
typedef struct VelkConfig {
  const char* token;
  const char* accessInfo; /* Base64 */
  VelkSdkType sdkType;
  bool streamOpt;
  bool hardwareDecode;
  const char* productId;
} VelkConfig;

/* Given to velk_client_create_session; copied at creation. */
typedef struct VelkSessionConfig {
  int32_t video_width;
  int32_t video_height;
  int32_t fps;
  int32_t max_bitrate; /* Kbps */
  int32_t min_bitrate; /* Kbps */
  /* C has no member defaults: a zeroed struct carries statsInterval 0, enable_audio false and
     concurrentStreamingInstances 0, whereas the C++ velksdk::VelkSessionConfig starts with 1, true
     and 1. Set these fields explicitly. */
  int32_t statsInterval;
  const char* user_id;
  bool enable_audio;
  int32_t concurrentStreamingInstances;
  const char* preferred_domain;
  bool enable_passive_probe;
  int32_t session_mode; /* 1: exclusive */
  int32_t shared_decoder_count;
} VelkSessionConfig;

/* Opaque handles: ids, never addresses of the library's objects. */
typedef struct VelkClient_* VelkClientHandle;
/* Each handle points to its own incomplete struct type, so a C++ compiler rejects one kind where
   another is expected, and callers can't dereference any of them. */
typedef struct VelkSession_* VelkSessionHandle;
typedef struct VelkDataChannel_* VelkDataChannelHandle;
typedef struct VelkAndroidInstance_* VelkAndroidInstanceHandle;
typedef struct VelkVideoFrame_* VelkVideoFrameHandle;

#ifdef __cplusplus
}
#endif

#endif
