/*
 * Each decoded frame passes through onFrame, which optionally dumps it, tracks its size, reports
 * the first frame and hands it to the frame observer. The mutex guards the observers, the dump
 * file and the size state, while the instance id, validity and switch flag are atomic so they can
 * change during a frame. To watch a switch, set the new instance id first and arm the watch after
 * it; the other order could report a frame under the old id.
 */
#include "core/media/remote_video_sink.h"

#include <cstdlib>

#include "logger/log_utils.h"

namespace velksdk {
namespace {
constexpr const char* kTag = "[RemoteVideoSink]";
}

bool RemoteVideoSink::DumpRequested(const char* value) {
  if (!value) return false;
  char* end = nullptr;
  const long number = std::strtol(value, &end, 10);
  return end != value && number == 1;
}

RemoteVideoSink::RemoteVideoSink(const std::string& instanceId, uint32_t ssrc)
    : ssrc_(ssrc), instance_id_(std::make_shared<const std::string>(instanceId)) {
  if (DumpRequested(std::getenv("VELK_DUMP"))) {
    // Append mode: a later sink with the same id and SSRC continues the file. The name is fixed
    // here and does not follow SetInstanceId.
    dump_.open("output_" + instanceId + "_" + std::to_string(ssrc) + ".yuv",
               std::ios::binary | std::ios::app);
  }
}

RemoteVideoSink::~RemoteVideoSink() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (dump_.is_open()) {
    dump_.flush();
    dump_.close();
  }
}

void RemoteVideoSink::SetObservers(std::weak_ptr<VideoFrameObserver> frames,
                                   std::weak_ptr<FirstFrameObserver> firstFrame) {
  std::lock_guard<std::mutex> lock(mutex_);
  frames_ = std::move(frames);
  first_frame_ = std::move(firstFrame);
}

void RemoteVideoSink::SetFrameObserver(std::weak_ptr<VideoFrameObserver> frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  frames_ = std::move(frames);
}

void RemoteVideoSink::SetInstanceId(const std::string& instanceId) {
  // A new string is swapped in and the old one is not modified, so a frame in progress keeps a
  // valid name.
  std::atomic_store(&instance_id_, std::make_shared<const std::string>(instanceId));
}

std::string RemoteVideoSink::InstanceId() const { return *std::atomic_load(&instance_id_); }

bool RemoteVideoSink::Dumping() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dump_.is_open();
}

void RemoteVideoSink::DumpFrame(const rtc::VideoFrame& frame) {
  const rtc::I420Buffer& buffer = *frame.buffer;
  // Rounded up, so odd sizes keep their last chroma column and row: a 5x3 picture has 3x2 chroma
  // planes.
  const int chromaWidth = (buffer.width() + 1) / 2;
  const int chromaHeight = (buffer.height() + 1) / 2;
  // Rows of the picture's width: a decoder's planes have rows longer than that.
  const auto plane = [this](const uint8_t* data, int stride, int width, int rows) {
    for (int row = 0; row < rows; ++row) {
      dump_.write(reinterpret_cast<const char*>(data + static_cast<size_t>(row) * stride), width);
    }
  };
  plane(buffer.dataY(), buffer.strideY(), buffer.width(), buffer.height());
  plane(buffer.dataU(), buffer.strideU(), chromaWidth, chromaHeight);
  plane(buffer.dataV(), buffer.strideV(), chromaWidth, chromaHeight);
}

void RemoteVideoSink::onFrame(const rtc::VideoFrame& frame) {
  const std::shared_ptr<const std::string> instance = std::atomic_load(&instance_id_);
  // A discarded frame is not dumped and does not use up the first-frame or switch report.
  if (!valid_) {
    LogUtils::t(kTag, "Frame discarded for invalid sink, ssrc: " + std::to_string(ssrc_) +
                          ", instance_id: " + *instance);
    return;
  }
  const int width = frame.width();
  const int height = frame.height();
  std::shared_ptr<VideoFrameObserver> frames;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (dump_.is_open() && frame.buffer) DumpFrame(frame);
    if (width != last_width_ || height != last_height_) {
      // 0x0 means no frame yet, so the first size is stored without being logged as a change.
      if (last_width_ != 0 || last_height_ != 0) {
        LogUtils::i(kTag, "Resolution changed for track: " + *instance + " from " +
                              std::to_string(last_width_) + "x" + std::to_string(last_height_) + " to " +
                              std::to_string(width) + "x" + std::to_string(height));
      }
      last_width_ = width;
      last_height_ = height;
    }
    if (!first_frame_seen_) {
      first_frame_seen_ = true;
      // Runs with mutex_ held, so the observer must not call this sink's observer setters or
      // Dumping from here.
      if (auto first = first_frame_.lock()) first->OnFirstFrame(*instance, width, height);
      LogUtils::d(kTag, "First frame decoded for track: " + *instance + " (ssrc: " + std::to_string(ssrc_) +
                            ") resolution: " + std::to_string(width) + "x" + std::to_string(height));
    }
    frames = frames_.lock();
  }
  // Called without the mutex, so a slow observer does not block the setters; the strong pointer
  // keeps it alive during the call.
  if (frames) frames->OnFrame(frame, *instance, static_cast<int>(ssrc_));
  // A frame named before the switch does not count as the switched stream's first.
  if (instance == std::atomic_load(&instance_id_) && switch_watch_.exchange(false)) {
    std::shared_ptr<FirstFrameObserver> first;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      first = first_frame_.lock();
    }
    if (first) first->OnSwitchFirstFrame(*instance, ssrc_);
  }
}

}  // namespace velksdk
