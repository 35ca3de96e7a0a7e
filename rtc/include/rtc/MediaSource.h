#pragma once

#include <memory>
#include <string>

#include "rtc/AudioFrameSource.h"

namespace rtc {

// Local video: a camera (v4l2) or a moving test picture. A camera that does
// not exist falls back to the test picture.
struct VideoSourceConfig {
  enum class Kind { kTestPattern, kCamera };
  Kind kind = Kind::kTestPattern;
  std::string device;  // e.g. "/dev/video0"
  int width = 640;
  int height = 480;
  int fps = 30;
  int bitrateBps = 1'000'000;
  std::string encoder;  // "x264enc", "openh264enc"; empty: the first available
};

// Local audio: PCM the application pushes into source (it records the
// microphone itself, so this layer never opens one), or a test tone.
// Neither given is refused.
struct AudioSourceConfig {
  std::shared_ptr<AudioFrameSource> source;
  bool testTone = false;  // used when source is null
  int bitrateBps = 32'000;
};

}  // namespace rtc
