/*
 * Exports the version text with C linkage; callers must not free it.
 */
#include "velk/velk_export.h"

extern "C" VELK_API const char* velk_version() { return "1.0.0"; }
