#include "PictureTimestamps.h"

#include <algorithm>

namespace rtc {

void PictureTimestamps::onPacket(uint32_t timestamp, bool marker, uint32_t lostBefore, bool beginsNext) {
  // After a picture's end, the next picture by number: what went between
  // was padding (or a picture none refers to).
  const bool between = seen_ && currentMarker_ && timestamp != current_ && beginsNext;
  if (lostBefore > 0 && !between) {
    // The lost ones were of this packet's picture (its start, or a middle),
    // and of the one before unless that had ended.
    markDamaged(timestamp);
    if (seen_ && current_ != timestamp && !currentMarker_) markDamaged(current_);
  }
  previous_ = seen_ ? current_ : timestamp;
  current_ = timestamp;
  currentMarker_ = marker;
  seen_ = true;
}

void PictureTimestamps::onPadding(uint32_t timestamp, uint32_t lostBefore) {
  if (lostBefore == 0 || !seen_) return;
  // A sender pads only once a picture has ended, with that picture's
  // timestamp: what was lost between its end and this was padding too.
  if (currentMarker_ && timestamp == current_) return;
  if (!currentMarker_) markDamaged(current_);
  // Pictures that went whole between (the padding follows their end).
  if (timestamp != current_) markDamaged(timestamp);
}

bool PictureTimestamps::damaged(uint32_t timestamp) const {
  return std::find(damaged_.begin(), damaged_.end(), timestamp) != damaged_.end();
}

bool PictureTimestamps::damagedOutput(uint32_t timestamp) {
  bool damage = damaged(timestamp);
  if (lastOutput_ && *lastOutput_ != timestamp) {
    // RTP timestamps wrap: a picture after the last pushed and up to this one.
    for (uint32_t d : damaged_)
      if (static_cast<int32_t>(d - *lastOutput_) > 0 && static_cast<int32_t>(timestamp - d) > 0) damage = true;
  }
  lastOutput_ = timestamp;
  return damage;
}

void PictureTimestamps::markDamaged(uint32_t timestamp) {
  if (damaged(timestamp)) return;
  damaged_.push_back(timestamp);
  if (damaged_.size() > 8) damaged_.pop_front();
}

}  // namespace rtc
