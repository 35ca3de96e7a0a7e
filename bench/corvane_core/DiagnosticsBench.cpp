/*
 * Measures the cost of the diagnostics calls: recording two different events, an acquire and
 * release pair, and writing a snapshot into a buffer. All but the snapshot run with 1, 2, 4 and 8
 * threads, which shows how the calls scale when threads compete. Each thread passes the address of
 * its own local variable, so threads running together use distinct object keys.
 */
#include "corvane/Diagnostics.h"

#include <benchmark/benchmark.h>

namespace diag = corvane::diagnostics;

static void BM_RecordEvent(benchmark::State& state) {
  uint64_t i = 0;
  for (auto _ : state) diag::record("frame_delivered", &i, ++i, 0);
}
BENCHMARK(BM_RecordEvent)->ThreadRange(1, 8);

static void BM_RecordLifecycle(benchmark::State& state) {
  uint64_t i = 0;
  for (auto _ : state) diag::record("session_observer_set", &i, ++i, 0);
}
BENCHMARK(BM_RecordLifecycle)->ThreadRange(1, 8);

static void BM_AcquireRelease(benchmark::State& state) {
  int object = 0;
  for (auto _ : state) {
    diag::resourceAcquired(diag::RtcResource::ByteRoom, &object);
    diag::resourceReleased(diag::RtcResource::ByteRoom, &object, 0);
  }
}
BENCHMARK(BM_AcquireRelease)->ThreadRange(1, 8);

static void BM_Snapshot(benchmark::State& state) {
  static char buffer[16384];
  for (auto _ : state) benchmark::DoNotOptimize(diag::snapshot(buffer, sizeof(buffer)));
}
BENCHMARK(BM_Snapshot);

BENCHMARK_MAIN();
