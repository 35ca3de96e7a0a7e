// The Velk route end to end: the pool over the real cloud-rendering library,
// against the emulator's access service and its phones' pictures.
#include "EmulatorRun.h"
#include "VelkAccessInfo.h"
#include "batch/velk/BatchControlSessionVelkPool.h"
#include "support/RecordingBatchObserver.h"
#include "velk_bridge/VelksdkManager.h"

#include <gtest/gtest.h>

#include "rtc/TaskThread.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace corvane {
namespace {

using fakes::EmulatorRun;

// The emulator's background colour of an instance (0xAARRGGBB): by the byte sum of its id.
uint32_t backgroundOf(const std::string& pad) {
  static const uint32_t colours[] = {0xFFC00000, 0xFF00A000, 0xFF0000C0, 0xFFC0C000, 0xFF00C0C0, 0xFFC000C0};
  unsigned sum = 0;
  for (unsigned char c : pad) sum += c;
  return colours[sum % 6];
}

class CornerSink : public VideoRenderSink {
 public:
  void onFrame(std::shared_ptr<VideoFrame>& frame) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++frames_;
    const uint8_t* p = frame->data[0];  // top-left pixel, bytes B, G, R, A
    corner_ = (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  }
  int frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  uint32_t corner() {
    std::lock_guard<std::mutex> lock(mutex_);
    return corner_;
  }

 private:
  std::mutex mutex_;
  int frames_ = 0;
  uint32_t corner_ = 0;
};

bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool near(uint32_t actual, uint32_t expected) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = (actual >> shift) & 0xFF;
    const int e = (expected >> shift) & 0xFF;
    if (std::abs(a - e) > 40) return false;
  }
  return true;
}

TEST(BatchVelkEmulator, VisiblePhonesStreamTheirOwnPicture) {
  setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
  EmulatorRun emulator;
  ASSERT_TRUE(emulator.start(CRV_EMULATOR_FIXTURE));
  rtc::TaskThread apiThread("velk batch api");
  apiThread.start();

  const std::vector<std::string> pads = {"AC32000001", "AC32000002", "AC32000003"};
  BatchControlSessionVelksdkImpl::Deps deps;
  deps.apiThread = &apiThread;
  test::RecordingBatchObserver observer;
  CornerSink sinks[3];
  {
    ::setenv("VELK_BATCH_SESSION_STREAMS", "2", 1);  // two library sessions side by side
    BatchControlSessionVelkPool pool(deps);
    ::unsetenv("VELK_BATCH_SESSION_STREAMS");
    pool.setBatchControlObserver(&observer);
    BatchPhoneConfig config;
    config.requestId = 1;
    config.podIdList = pads;
    config.resolution = 12;
    pool.startWithToken(config, "1300000001_token-batch", fakes::velkAccessInfo(emulator, pads));
    for (size_t i = 0; i < pads.size(); ++i) pool.setVideoSink(pads[i], &sinks[i]);
    ASSERT_EQ(pool.slotPads().size(), 2u);
    pool.subscribe({pads[0], pads[2]});  // one of each session

    ASSERT_TRUE(waitUntil([&] { return sinks[0].frames() >= 3 && sinks[2].frames() >= 3; }))
        << "frames " << sinks[0].frames() << " " << sinks[2].frames() << "; errors "
        << observer.errors().size();
    EXPECT_TRUE(waitUntil([&] { return near(sinks[0].corner(), backgroundOf(pads[0])); }))
        << std::hex << sinks[0].corner() << " for " << backgroundOf(pads[0]);
    EXPECT_TRUE(waitUntil([&] { return near(sinks[2].corner(), backgroundOf(pads[2])); }))
        << std::hex << sinks[2].corner() << " for " << backgroundOf(pads[2]);
    EXPECT_EQ(sinks[1].frames(), 0) << "not visible";
    EXPECT_GT(pool.decodedFrameCount(pads[0]), 0u);
    EXPECT_TRUE(observer.errors().empty());

    pool.stopAll();  // the stand-in library's test shows that no sink call follows
    EXPECT_FALSE(pool.contains(pads[0]));
    EXPECT_EQ(pool.decodedFrameCount(pads[0]), 0u);
  }
  apiThread.stop();
  VelksdkManager::getInstance().uninitialize();  // as the engine's teardown does: the library's threads end
}

}  // namespace
}  // namespace corvane
