#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "rtc/EncodedFrame.h"

namespace rtc {

// Joins the depayloader's pieces of one H.264/H.265 picture into one access
// unit. A sender that repeats SPS/PPS before every slice makes the
// depayloader cut the picture at each of them; the pieces share one RTP
// timestamp and only the last carries the marker. Decoding the pieces apart
// gives pictures with the other slices missing.
class AccessUnitAssembler {
 public:
  // The pictures this piece completes: the held one when the timestamp moved
  // on (its marker was lost), and this one when it carries the marker.
  std::vector<EncodedFrame> add(EncodedFrame piece, bool marker);
  // Whether a byte-stream unit holds a picture that refers to none before it
  // (an IDR slice; for H.265 an IRAP one). The depayloader also flags a unit
  // that holds only parameter sets, such as those a lost key picture's
  // second slice left for the next picture.
  static bool holdsKeyPicture(const std::vector<uint8_t>& unit, bool hevc);

 private:
  std::optional<EncodedFrame> held_;
};

}  // namespace rtc
