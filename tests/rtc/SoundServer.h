#pragma once

#include <string>

namespace rtc::test {

// A PulseAudio server of the test process's own, with one null source (the
// microphone) and one null sink (where received sound plays). Start it before
// the engine, which opens its audio devices once.
class SoundServer {
 public:
  SoundServer();
  ~SoundServer();
  bool ok() const { return ok_; }
  const std::string& log() const { return log_; }

 private:
  std::string dir_;
  bool ok_ = false;
  std::string log_;
};

}  // namespace rtc::test
