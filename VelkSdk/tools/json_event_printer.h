#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "core/media/video_frame_observer.h"
#include "core/session/session_event.h"

namespace velksdk {

// Writes each session event, and each stream's first frame, as one JSON line
// on standard output; counts frames per stream.
class JsonEventPrinter : public Session::Observer, public VideoFrameObserver {
 public:
  void onEvent(Session::Event event, const char* data) override;
  void onInstanceEvent(const char* instanceId, Session::Event event, const char* data) override;
  void OnFrame(const rtc::VideoFrame& frame, std::string streamId, int index) override;

  // One line with the frame count of every stream.
  void PrintFrameCounts();
  void PrintLine(const std::string& type, const std::map<std::string, std::string>& fields);
  // Called on the worker thread right after STATE_CONNECTED is printed.
  void SetOnConnected(std::function<void()> hook) { on_connected_ = std::move(hook); }
  // Until STATE_CONNECTED or STATE_CLOSED came, at most ms.
  void WaitConnected(int ms);
  // True when STATE_CLOSED came within ms.
  bool WaitClosed(int ms);

 private:
  std::mutex mutex_;
  std::map<std::string, int> frames_;
  std::condition_variable closed_cv_;
  bool connected_ = false;
  bool closed_ = false;
  std::function<void()> on_connected_;
};

}  // namespace velksdk
