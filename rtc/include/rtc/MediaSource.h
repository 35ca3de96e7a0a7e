#pragma once

#include <string>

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

// Local audio: the default microphone (pulsesrc) or a test tone.
struct AudioSourceConfig {
  bool testTone = false;
  std::string device;  // pulse source name; empty: default
  int bitrateBps = 32'000;
};

}  // namespace rtc
