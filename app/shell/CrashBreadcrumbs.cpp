#include "CrashBreadcrumbs.h"

// Forwards to corvane::diagnostics::record once the SDK core's recorder is in the
// build; until then breadcrumbs are dropped.
void CrashBreadcrumbs::record(const char* name, const void* object, uint64_t a, uint64_t b) {
  (void)name;
  (void)object;
  (void)a;
  (void)b;
}
