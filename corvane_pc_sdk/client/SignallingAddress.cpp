#include "client/SignallingAddress.h"

namespace corvane {

std::string signallingBaseUrl(const std::string& address) {
  // The match is case-sensitive and only at the start of the text.
  for (const char* scheme : {"ws://", "wss://"})
    if (address.rfind(scheme, 0) == 0) return address;
  return "ws://" + address;
}

}  // namespace corvane
