/*
 * Queues the texts of one press until something ends the hold, then hands them back in arrival
 * order, as a single gesture batch or one by one.
 */
#include "client/TouchCoalescer.h"

#include "client/InputMessages.h"

#include <cmath>

namespace corvane {

TouchCoalescer::Step TouchCoalescer::touch(int action, float x, float y, std::string json, bool batches) {
  constexpr int kActionDown = 0;
  constexpr int kActionMove = 2;
  Step step;
  if (action != kActionDown) {
    // Without a held press there is nothing to keep order with, so the text goes straight out.
    if (heldTouches_.empty()) {
      step.send.push_back(std::move(json));
      return step;
    }
    heldTouches_.push_back(std::move(json));
    // The text is queued before this test, so the one that ends the hold leaves with it. From
    // (100, 100), a move to (108, 108) is 11.3 away and stays; (109, 109) is 12.7 away and
    // flushes.
    if (action != kActionMove || std::hypot(x - holdOriginX_, y - holdOriginY_) > kHoldRadius)
      step.send = flush(batches);
    return step;
  }
  // A new press first releases the previous hold, which keeps two presses out of one batch.
  step.send = flush(batches);
  heldTouches_.push_back(std::move(json));
  holdOriginX_ = x;
  holdOriginY_ = y;
  step.armTimer = true;
  step.sequence = ++holdSequence_;
  return step;
}

std::vector<std::string> TouchCoalescer::timerFired(int64_t sequence, bool batches) {
  // A timer armed for an earlier press carries a lower sequence, and one whose hold has already
  // ended finds nothing held.
  if (sequence != holdSequence_ || heldTouches_.empty()) return {};
  return flush(batches);
}

std::vector<std::string> TouchCoalescer::flush(bool batches) {
  std::vector<std::string> out;
  if (heldTouches_.empty()) return out;
  if (heldTouches_.size() >= 2 && batches)
    out.push_back(input::gestureBatch(heldTouches_));
  else
    out.swap(heldTouches_);
  heldTouches_.clear();
  return out;
}

}  // namespace corvane
