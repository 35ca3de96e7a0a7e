#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace rtc {

// The numbers a sender gives its pictures inside the payload (VP8's picture
// ID, H.264's frame_num): whether a picture follows the last one directly,
// so that packets lost between the two held neither (padding only).
class PictureNumbers {
 public:
  explicit PictureNumbers(const std::string& codec);
  // An RTP payload; true when it begins a picture that needs none but those
  // already seen: a key picture, or the next number after the last picture.
  bool follows(const uint8_t* payload, size_t size);

 private:
  bool vp8(const uint8_t* payload, size_t size);
  bool h264(const uint8_t* payload, size_t size);
  bool h264Unit(const uint8_t* unit, size_t size);

  enum class Kind { kVp8, kH264, kOther } kind_;
  std::optional<uint32_t> last_;
  bool lastWasReference_ = true;
  std::optional<int> frameNumBits_;  // from the H.264 sequence parameter set
};

}  // namespace rtc
