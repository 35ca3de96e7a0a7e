#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/media/video_frame_observer.h"
#include "core/session/observer_switch.h"
#include "velk/velk_frame.h"
#include "velk/velk_session.h"

namespace velksdk {

// One decoded frame behind a C frame handle, counted by the caller's references.
struct VelkVideoFrameImpl {
  std::shared_ptr<const rtc::I420Buffer> buffer;
  int64_t timestamp_us = 0;
  int32_t rotation = 0;
  std::string stream_id;
  int32_t index = 0;
  VelkVideoFrameBuffer view{};
  bool view_ready = false;
  std::mutex view_mutex;
  std::atomic<int32_t> ref_count{1};
};

// A converted picture: the public struct first, then what it owns.
struct VelkBGRABufferImpl {
  VelkBGRABuffer buffer{};
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> scratch;
};

// Decoded frames to a C observer as frame handles, until switched off.
class CppVideoFrameObserver2Wrapper : public VideoFrameObserver, public ObserverSwitch {
 public:
  explicit CppVideoFrameObserver2Wrapper(const VelkVideoFrameObserver& observer)
      : c_observer_(observer) {}
  void OnFrame(const rtc::VideoFrame& frame, std::string streamId, int index) override;
  void Deactivate() override { active_ = false; }

 private:
  const VelkVideoFrameObserver c_observer_;
  std::atomic<bool> active_{true};
};

}  // namespace velksdk
