/* Builds with only the public header, as C11 with every warning an error. */
#include "velk/velk_sdk.h"

static void OnEvent(void* user_data, VelkSessionEvent event, const char* data) {
  (void)user_data;
  (void)event;
  (void)data;
}

int velk_c11_header_check(void) {
  VelkClientHandle client = velk_client_get_instance();
  VelkConfig config = {"1_t", "", VELK_SDK_TYPE_CLOUD_STREAM, false, false, NULL};
  VelkSessionObserver observer = {NULL, OnEvent, NULL};
  VelkSessionHandle session = velk_client_create_session(client, NULL);
  velk_session_set_observer(session, &observer);
  velk_client_destroy_session(client, session);
  return (int)velk_client_init(client, &config) + velk_get_log_level();
}
