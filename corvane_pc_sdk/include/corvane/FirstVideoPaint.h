#pragma once

#include <atomic>
#include <functional>

namespace corvane {

// Marker a frame may carry: the consumer that presents the frame sets painted
// and, when it was clear, runs onPainted once.
struct FirstVideoPaint {
  std::atomic<bool> painted{false};
  std::function<void()> onPainted;
};

}  // namespace corvane
