#ifndef VELK_VELK_LOG_H
#define VELK_VELK_LOG_H

#include <stdbool.h>

#include "velk/velk_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum VelkLogLevel {
  VELK_LOG_LEVEL_TRACE = 0,
  VELK_LOG_LEVEL_DEBUG = 1,
  VELK_LOG_LEVEL_INFO = 2,
  VELK_LOG_LEVEL_WARNING = 3,
  VELK_LOG_LEVEL_ERROR = 4
} VelkLogLevel;

/* Receives every log line of the library that passes the level filter, on the
 * thread that logs, possibly from several threads at once. */
typedef struct VelkLogCallback {
  void* user_data;
  void (*callback)(void* user_data, VelkLogLevel level, const char* tag, const char* message);
} VelkLogCallback;

/* Installs the callback (copied); null, or a null callback, silences the
 * library unless VELK_LOG_LEVEL is set in the environment. */
VELK_API void velk_set_log_callback(const VelkLogCallback* callback);
/* Returns true when VELK_LOG_LEVEL overrides the call. */
VELK_API bool velk_set_log_level(int level);
VELK_API int velk_get_log_level(void);

#ifdef __cplusplus
}
#endif

#endif
