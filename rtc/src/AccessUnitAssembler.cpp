/*
 * Merges pieces by RTP timestamp, holding at most one unfinished picture between calls, and scans
 * byte streams for key pictures. With a piece at 1000 held, a marked piece at 2000 returns both
 * units, the older first.
 */
#include "AccessUnitAssembler.h"

namespace rtc {

std::vector<EncodedFrame> AccessUnitAssembler::add(EncodedFrame piece, bool marker) {
  std::vector<EncodedFrame> done;
  if (held_ && held_->rtpTimestamp != piece.rtpTimestamp) {
    done.push_back(std::move(*held_));
    held_.reset();
  }
  if (held_) {
    held_->data.insert(held_->data.end(), piece.data.begin(), piece.data.end());
    // One key piece makes the whole unit key, while one incomplete piece makes it incomplete.
    held_->keyFrame = held_->keyFrame || piece.keyFrame;
    held_->complete = held_->complete && piece.complete;
    held_->receiveTimeUs = piece.receiveTimeUs;
  } else {
    held_ = std::move(piece);
  }
  if (marker) {
    done.push_back(std::move(*held_));
    held_.reset();
  }
  return done;
}

bool AccessUnitAssembler::holdsKeyPicture(const std::vector<uint8_t>& unit, bool hevc) {
  // NAL units follow start codes (00 00 01, or 00 00 00 01).
  for (size_t i = 0; i + 3 < unit.size(); ++i) {
    if (unit[i] != 0 || unit[i + 1] != 0 || unit[i + 2] != 1) continue;
    const uint8_t header = unit[i + 3];
    if (hevc) {
      // The type sits in bits 1 to 6: 0x26 gives 19.
      const int type = (header >> 1) & 0x3f;
      if (type >= 16 && type <= 21) return true;
    } else if ((header & 0x1f) == 5) {
      return true;
    }
    // Together with the loop's increment this moves on to the header byte.
    i += 2;
  }
  return false;
}

}  // namespace rtc
