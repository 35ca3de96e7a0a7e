// Cost of a log call of the cloud-rendering library, and proof that a line
// below the level allocates nothing (counter "allocs/call" must read 0).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "logger/log_utils.h"

namespace {
// Per thread, so the benchmark's own thread set-up is not counted.
thread_local long allocations = 0;
}

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

class NullLogger : public velksdk::VelkLogger {
 public:
  void t(const char*, const char*) override {}
  void d(const char*, const char*) override {}
  void i(const char*, const char*) override {}
  void w(const char*, const char*) override {}
  void e(const char*, const char*) override {}
};

std::shared_ptr<NullLogger> Install() {
  static char dir[] = "/tmp/velk-bench-XXXXXX";
  static bool once = (::mkdtemp(dir) && ::setenv("XDG_DATA_HOME", dir, 1) == 0);
  (void)once;
  auto logger = std::make_shared<NullLogger>();
  velksdk::LogUtils::SetLogger(logger);
  velksdk::LogUtils::SetLogLevel(2);
  return logger;
}

void BM_LineBelowLevel(benchmark::State& state) {
  auto logger = Install();
  long before = allocations;
  for (auto _ : state) velksdk::LogUtils::d("[session|Component]", "a debug line that is dropped");
  state.counters["allocs/call"] = benchmark::Counter(
      double(allocations - before) / double(state.iterations()), benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_LineBelowLevel)->Threads(1)->Threads(8);

void BM_LineDelivered(benchmark::State& state) {
  auto logger = Install();
  for (auto _ : state) velksdk::LogUtils::i("[session|Component]", "an info line");
}
BENCHMARK(BM_LineDelivered)->Threads(1)->Threads(8);

}  // namespace

BENCHMARK_MAIN();
