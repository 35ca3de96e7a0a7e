#pragma once

#include <cstdint>

// Where crash diagnostics leave their breadcrumbs: the SDK's diagnostics recorder.
namespace CrashBreadcrumbs {

using Recorder = void (*)(const char* name, const void* object, uint64_t a, uint64_t b);

// The process's recorder; safe from any thread, never blocks.
void record(const char* name, const void* object, uint64_t a, uint64_t b);

}  // namespace CrashBreadcrumbs
