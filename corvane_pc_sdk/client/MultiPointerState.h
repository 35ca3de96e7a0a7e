#pragma once

#include "client/InputMessages.h"
#include "client/PhoneSession.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

// The pointers of sendMultiEvent that are down, in the order they went down,
// and their last positions as fractions of the remote frame (so the others
// follow a change of the frame size). Signalling thread only.
class MultiPointerState {
 public:
  // Applies one event and returns the "gesture" text with every active
  // pointer, or "" when no pointer is down. A release goes out with all
  // pointers (its action carries the index n - 1, as the phone expects) and
  // then removes the key.
  std::string apply(const std::string& key, int action, const PhoneSession::VideoPoint& point,
                    const input::Draw& draw);

  const std::vector<std::string>& activePointers() const { return activePointers_; }

 private:
  std::vector<std::string> activePointers_;
  std::map<std::string, std::pair<float, float>> pointerPositions_;
};

}  // namespace corvane
