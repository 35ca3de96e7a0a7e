/*
 * Fills the call table with the real library functions. The initializer goes by position, so its
 * order must match the struct's fields: pause and resume share a signature, and swapping them
 * would still compile.
 */
#include "batch/velk/VelkBatchLibrary.h"

namespace corvane {

// Built once, on first use; the reference stays valid afterwards.
const VelkBatchLibrary& VelkBatchLibrary::real() {
  static const VelkBatchLibrary library{
      velk_client_get_instance,
      velk_client_prepare,
      velk_client_init,
      velk_client_create_session,
      velk_client_destroy_session,
      velk_session_access_multi_stream,
      velk_session_switch_streaming_instances,
      velk_session_pause_streaming,
      velk_session_resume_streaming,
      velk_session_set_observer,
      velk_session_set_video_frame_observer,
      velk_session_get_request_id,
      velk_session_event_to_string,
      velk_video_frame_add_ref,
      velk_video_frame_release,
      velk_video_frame_get_buffer,
  };
  return library;
}

}  // namespace corvane
