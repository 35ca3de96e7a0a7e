/*
 * Declares the C calls that reach the library's client, its probe and the instance operations.
 * Control starts from the handle of velk_client_get_instance, which the other client calls take;
 * that client in turn yields session handles and the Android instance handle that the
 * velk_instance calls need. Results come back as an error code or bool, in a buffer the caller
 * supplies, or as text placed in an output pointer.
 */
#ifndef VELK_VELK_CLIENT_H
#define VELK_VELK_CLIENT_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "velk/velk_export.h"
#include "velk/velk_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Both texts are pointers, so assigning one node to another shares them instead of copying the
   strings. */
typedef struct VelkProbeNodeInfo {
  char* first_text;
  char* second_text;
  uint8_t values[40];
} VelkProbeNodeInfo;

typedef struct VelkProbeResult {
  VelkProbeNodeInfo* nodes;
  int32_t node_count;
  int64_t reserved;
  bool has_nodes;
} VelkProbeResult;

/* The result is const and not the receiver's to release. To use it after the callback, take a
   velk_probe_result_clone, because a plain struct copy still points at the original's nodes and
   texts. */
typedef void (*VelkProbeCallback)(void* user_data, const VelkProbeResult* result);

typedef struct VelkUploadProgressCallback {
  /* total comes before sent. With total 200 and sent 50 the upload is a quarter done; check total
     for zero before dividing. */
  void (*on_progress)(const char* instanceId, void* user_data, double total, double sent);
  void* user_data;
} VelkUploadProgressCallback;

VELK_API VelkClientHandle velk_client_get_instance(void);
VELK_API void velk_client_prepare(VelkClientHandle client, bool testEnv);
VELK_API VelkErrorCode velk_client_init(VelkClientHandle client, const VelkConfig* config);
VELK_API void velk_client_release(VelkClientHandle client);
VELK_API VelkSessionHandle velk_client_create_session(VelkClientHandle client,
                                                      const VelkSessionConfig* config);
VELK_API void velk_client_destroy_session(VelkClientHandle client, VelkSessionHandle session);
VELK_API VelkAndroidInstanceHandle velk_client_get_android_instance(VelkClientHandle client);

VELK_API VelkErrorCode velk_client_start_probe(VelkClientHandle client, VelkProbeCallback callback,
                                               void* user_data);
VELK_API void velk_client_stop_probe(VelkClientHandle client);
VELK_API VelkProbeResult* velk_probe_result_clone(const VelkProbeResult* result);
VELK_API void velk_probe_result_release(VelkProbeResult* result);

VELK_API bool velk_instance_get_image(VelkAndroidInstanceHandle op, char* buffer, int buffer_size,
                                      const char* instanceId, int width, int height, int quality);
VELK_API bool velk_instance_get_download_address(VelkAndroidInstanceHandle op, char* buffer,
                                                 int buffer_size, const char* instanceId,
                                                 const char* path);
VELK_API bool velk_instance_get_download_logcat_address(VelkAndroidInstanceHandle op, char* buffer,
                                                        int buffer_size, const char* instanceId,
                                                        int recent_days);
VELK_API bool velk_instance_upload_media(VelkAndroidInstanceHandle op, const char* instanceId,
                                         const char** local_paths, int file_count, char** output,
                                         size_t* output_size,
                                         const VelkUploadProgressCallback* progress);
/* One file_count covers both arrays: entry i of local_paths belongs with entry i of remote_paths,
   so a count of 2 needs two paths in each. */
VELK_API bool velk_instance_upload_files(VelkAndroidInstanceHandle op, const char* instanceId,
                                         const char** local_paths, const char** remote_paths,
                                         int file_count, char** output, size_t* output_size,
                                         const VelkUploadProgressCallback* progress);
VELK_API VelkErrorCode velk_instance_request(VelkAndroidInstanceHandle op, const char* input_json,
                                             char** output, size_t* output_size);
/* Takes back the text that an upload or velk_instance_request placed in output; the program's own
   free() may belong to a different allocator. */
VELK_API void velk_instance_free_result(VelkAndroidInstanceHandle op, char* output);
VELK_API void velk_instance_request_stream(VelkAndroidInstanceHandle op, const char* instanceID,
                                           bool open, const char* level);
VELK_API void velk_instance_send_trans_message(VelkAndroidInstanceHandle op,
                                               const char* package_name, const char* msg);

#ifdef __cplusplus
}
#endif

#endif
