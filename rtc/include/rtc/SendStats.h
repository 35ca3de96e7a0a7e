#pragma once

#include <cstdint>
#include <string>

namespace rtc {

// What one local video source delivers and what its encoder and payloader
// make of it, as the standard's media-source and outbound-rtp count it.
struct SendStats {
  // The source (media-source): its own frame size, not the sent one.
  uint64_t sourceFrames = 0;
  int sourceWidth = 0;
  int sourceHeight = 0;
  double sourceFramesPerSecond = 0;  // frames that arrived in the last second
  // The stream (outbound-rtp).
  uint64_t framesEncoded = 0;
  uint64_t keyFramesEncoded = 0;
  uint64_t framesSent = 0;      // last packet of a frame out of the payloader
  uint64_t hugeFramesSent = 0;  // at least 2.5 times the average frame before it
  double totalEncodeTimeSec = 0;
  int frameWidth = 0;  // what the encoder takes
  int frameHeight = 0;
  double framesPerSecond = 0;  // frames encoded in the last second
  uint64_t resolutionChanges = 0;
  int targetBitrate = 0;  // bits per second the encoder is set to
  std::string encoderImplementation;  // the encoder element's factory name
};

}  // namespace rtc
