// Frames through the sink proxy: one 1080x1920 I420 copy and hand-off per
// iteration, on one thread, as the SDK's delivery thread and the interface
// thread would take turns. Run by hand: build/bin/bench_sink_proxy
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "VideoRenderSinkProxy.h"

namespace {

class CountingSink : public QObject, public corvane::VideoRenderSink {
 public:
  void onFrame(std::shared_ptr<corvane::VideoFrame>& frame) override { bytes += frame->size[0]; }
  int64_t bytes = 0;
};

void BM_ProxyCopiesAndHandsOff(benchmark::State& state) {
  int argc = 1;
  char name[] = "bench";
  char* argv[] = {name};
  QCoreApplication app(argc, argv);
  VideoRenderSinkProxy proxy;
  CountingSink sink;
  proxy.setTarget(&sink);
  auto frame = std::make_shared<corvane::VideoFrame>(1080, 1920, corvane::I420);
  for (int i = 0; i < 3; ++i) std::fill_n(frame->data[i], frame->size[i], uint8_t(i * 40));
  for (auto _ : state) {
    proxy.onFrame(frame);
    proxy.processPendingFrame();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * int64_t(frame->size[0] + frame->size[1] + frame->size[2]));
  benchmark::DoNotOptimize(sink.bytes);
}
BENCHMARK(BM_ProxyCopiesAndHandsOff)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
