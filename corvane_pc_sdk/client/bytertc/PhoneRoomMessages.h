#pragma once

#include <functional>
#include <string>

#include "corvane/SessionObserver.h"

namespace corvane {

// The phone's screen geometry from a "refreshUiType" message.
struct PhoneScreenGeometry {
  int width = 0;
  int height = 0;
  int rotation = 0;  // 0 portrait, 270 landscape
};

// Turns the phone's room and user messages into observer calls. Texts that do
// not parse and keys not handled do nothing. The geometry callback runs before
// the observer hears of a screen change.
void dispatchPhoneRoomMessage(const std::string& message, SessionObserver& observer,
                              const std::function<void(const PhoneScreenGeometry&)>& storeGeometry);
void dispatchPhoneUserMessage(const std::string& message, SessionObserver& observer);

}  // namespace corvane
