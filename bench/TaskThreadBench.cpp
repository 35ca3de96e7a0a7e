/*
 * Measures the round trip of one blocking call to a running task thread.
 */
#include "rtc/TaskThread.h"

#include <benchmark/benchmark.h>

static void BM_PostRoundTrip(benchmark::State& state) {
  rtc::TaskThread thread("bench");
  thread.start();
  for (auto _ : state) {
    benchmark::DoNotOptimize(thread.blockingCall([] { return 1; }));
  }
}
BENCHMARK(BM_PostRoundTrip);

BENCHMARK_MAIN();
