#pragma once

#include <mutex>
#include <string>

typedef struct _GstElement GstElement;

namespace rtc {

// The receive side of one audio m-line: Opus decoded and played on the
// default output. Without a sound server it plays into nothing.
class AudioReceiveStream {
 public:
  AudioReceiveStream(std::string mid, GstElement* volume);
  ~AudioReceiveStream();
  AudioReceiveStream(const AudioReceiveStream&) = delete;
  AudioReceiveStream& operator=(const AudioReceiveStream&) = delete;

  const std::string& mid() const { return mid_; }
  // 0 (silent) to 10; 1 is unchanged.
  void setVolume(double volume);
  double volume() const;
  void setMuted(bool muted);
  bool muted() const;

 private:
  const std::string mid_;
  GstElement* volume_;
};

}  // namespace rtc
