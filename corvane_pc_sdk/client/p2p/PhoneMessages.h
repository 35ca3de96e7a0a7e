#pragma once

#include "corvane/SessionObserver.h"

#include <atomic>
#include <string>

namespace corvane::p2p {

// The phone's screen as its last "refreshUiType" gave it; 0 until then.
struct RemoteScreen {
  std::atomic<int> width{0};
  std::atomic<int> height{0};
  std::atomic<int> rotation{0};
};

// One message the phone sent on a data channel, {key, data} with `data` holding
// JSON text: the screen facts are stored even without an observer, everything
// else becomes an observer call when one is given. Text that does not parse or
// has members of other types is ignored. Returns the key (empty when unreadable).
std::string applyPhoneMessage(const std::string& text, SessionObserver* observer, RemoteScreen& screen);

}  // namespace corvane::p2p
