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

}  // namespace rtc
