#pragma once

#include "corvane/Export.h"

#include <cstddef>
#include <cstdint>

// A lock-free flight recorder shared by the SDK and the program: recent events
// in fixed rings, the latest value of a few measurements, and creation and
// release counters of the RTC resources.
namespace corvane::diagnostics {

enum class RtcResource : int {
  PhoneClient = 0,
  VelkControlObject = 1,
  VelkBatchObject = 2,
  ByteClient = 3,
  WebrtcClient = 4,
  ByteEngineObject = 5,
  VelkControlSession = 6,
  VelkBatchSession = 7,
  ByteEngine = 8,
  ByteRoom = 9,
  VelkControlFrameRef = 10,
  VelkBatchFrameRef = 11,
};

constexpr int kRtcResourceCount = 12;

struct ResourceCounters {
  uint64_t created = 0;
  uint64_t released = 0;
  uint64_t live = 0;
  uint64_t peak = 0;
  uint64_t unmatched = 0;
};

enum class DiagnosticLogLevel : int { Debug = 0, Info = 1, Warn = 2, Error = 3 };

CORVANE_API uint64_t monotonicMs();

// Never blocks, never allocates; a record that meets a busy slot is dropped
// (and counted as skipped). name may be null.
CORVANE_API void record(const char* name, const void* object, uint64_t a, uint64_t b) noexcept;

CORVANE_API uint64_t resourceAcquired(RtcResource kind, const void* object);
CORVANE_API void resourceReleased(RtcResource kind, const void* object, uint64_t b);
CORVANE_API ResourceCounters resourceCounters(RtcResource kind);
CORVANE_API const char* resourceName(RtcResource kind);

// Text dump of everything recorded; returns the characters written.
CORVANE_API size_t snapshot(char* buffer, size_t size);

}  // namespace corvane::diagnostics

namespace corvane {
CORVANE_API void logBatchDiagnostic(diagnostics::DiagnosticLogLevel level, const char* message);
}  // namespace corvane
