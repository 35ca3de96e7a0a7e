/*
 * Counts the lines of each level in the caller's array, which needs a slot for each level from 0
 * to 4.
 */
#include "velk/velk_log.h"

static void on_line(void* user, VelkLogLevel level, const char* tag, const char* message) {
  (void)tag;
  (void)message;
  ((int*)user)[level]++;
}

int velk_log_install_from_c(int* counts) {
  VelkLogCallback callback = {counts, on_line};
  velk_set_log_callback(&callback);
  if (velk_set_log_level(VELK_LOG_LEVEL_TRACE)) return -1;
  return velk_get_log_level();
}
