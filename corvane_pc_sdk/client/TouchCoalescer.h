#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

// Holds a press and the moves that stay within 12 mapped pixels of it, so a
// tap or a short jitter leaves as one batch; a hold ends at the next press, a
// release, a farther move or its 180 ms timer. Signalling thread only; the
// caller sends what each step returns and arms the timer it asks for.
class TouchCoalescer {
 public:
  static constexpr float kHoldRadius = 12.0f;
  static constexpr int kHoldMs = 180;

  struct Step {
    std::vector<std::string> send;  // texts to send now, in order
    bool armTimer = false;          // arm the hold timer for `sequence`
    int64_t sequence = 0;
  };

  // batches: the session takes "gestureBatch" messages.
  Step touch(int action, float x, float y, std::string json, bool batches);
  // The hold timer of `sequence` fired: flush when that hold is still the current one.
  std::vector<std::string> timerFired(int64_t sequence, bool batches);
  std::vector<std::string> flush(bool batches);

  bool holding() const { return !heldTouches_.empty(); }

 private:
  std::vector<std::string> heldTouches_;
  float holdOriginX_ = 0;
  float holdOriginY_ = 0;
  int64_t holdSequence_ = 0;
};

}  // namespace corvane
