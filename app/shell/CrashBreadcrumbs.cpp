#include "CrashBreadcrumbs.h"

// The SDK core's recorder; builds without it (the SDK core not yet merged) drop breadcrumbs.
#if __has_include("corvane/Diagnostics.h")
#include "corvane/Diagnostics.h"
#define ORVO_HAS_SDK_DIAGNOSTICS 1
#endif

void CrashBreadcrumbs::record(const char* name, const void* object, uint64_t a, uint64_t b) {
#ifdef ORVO_HAS_SDK_DIAGNOSTICS
  corvane::diagnostics::record(name, object, a, b);
#else
  (void)name;
  (void)object;
  (void)a;
  (void)b;
#endif
}
