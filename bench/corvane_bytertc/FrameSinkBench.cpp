// One portrait 1080x1920 frame through the ByteRTC frame sink: I420 or NV12 to
// the pooled ARGB frame and on to a render sink that only looks at it.
// Goal: under 4 ms per frame.
#include <benchmark/benchmark.h>

#include "TestFrames.h"
#include "bytertc/VideoSinkBytertc.h"

namespace {

class TouchingSink : public corvane::VideoRenderSink {
 public:
  void onFrame(std::shared_ptr<corvane::VideoFrame>& frame) override { benchmark::DoNotOptimize(frame->data[0][0]); }
};

void deliverPortrait(benchmark::State& state, uint32_t format) {
  bytertc_test::SolidBuffer buffer(format, 1080, 1920, 81, 90, 240);
  bytertc_test::TestFrame frame(1080, 1920, &buffer);
  TouchingSink render;
  corvane::VideoSinkBytertc sink;
  sink.setVideoRenderSink(&render);
  for (auto _ : state) sink.onFrame(&frame);
  state.SetItemsProcessed(state.iterations());
}

void BM_I420ToArgb1080x1920(benchmark::State& state) { deliverPortrait(state, bytertc::kPixelFormatI420); }
void BM_Nv12ToArgb1080x1920(benchmark::State& state) { deliverPortrait(state, bytertc::kPixelFormatNv12); }

BENCHMARK(BM_I420ToArgb1080x1920)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nv12ToArgb1080x1920)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
