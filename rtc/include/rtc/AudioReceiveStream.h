#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

typedef struct _GstElement GstElement;

namespace rtc {

class TaskThread;

// The receive side of one audio m-line: Opus decoded and played on the
// default output. Without a sound server it plays into nothing.
class AudioReceiveStream : public std::enable_shared_from_this<AudioReceiveStream> {
 public:
  // notify: the thread the first-packet observer runs on.
  AudioReceiveStream(std::string mid, GstElement* volume, std::shared_ptr<TaskThread> notify);
  ~AudioReceiveStream();
  AudioReceiveStream(const AudioReceiveStream&) = delete;
  AudioReceiveStream& operator=(const AudioReceiveStream&) = delete;

  const std::string& mid() const { return mid_; }
  // 0 (silent) to 10; 1 is unchanged.
  void setVolume(double volume);
  double volume() const;
  void setMuted(bool muted);
  bool muted() const;

  // Called once, on the connection's signalling thread, when the first
  // audio packet arrives (also when it came before the observer was set).
  void setFirstPacketObserver(std::function<void()> observer);
  // Used by the receive path, on a streaming thread: it only posts.
  void packetArrived();

 private:
  void report();

  const std::string mid_;
  GstElement* volume_;
  std::shared_ptr<TaskThread> notify_;
  std::atomic<bool> arrived_{false};
  std::mutex mutex_;
  std::function<void()> firstPacket_;
  bool reported_ = false;
};

}  // namespace rtc
