// A message the phone sends on a peer-to-peer data channel: the screen facts it
// stores and the observer calls it makes, with and without an observer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "client/p2p/PhoneMessages.h"
#include "support/QuietSessionObserver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  corvane::p2p::RemoteScreen screen;
  orvo::fuzz::QuietSessionObserver observer;
  corvane::p2p::applyPhoneMessage(text, &observer, screen);
  corvane::p2p::applyPhoneMessage(text, nullptr, screen);
  return 0;
}
