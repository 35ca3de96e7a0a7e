#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace rtc {

// One step of a connection's way to its first picture, as an info line of the
// layer's log ("timeline pc=<connection> step=<name>"): created, signalled,
// ice, dtls, rtp (the first video packet out of the jitter buffer), keyFrame.
inline std::string timelineLine(const void* connection, const char* step) {
  char text[96];
  std::snprintf(text, sizeof text, "timeline pc=%llu step=%s",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(connection)), step);
  return text;
}

}  // namespace rtc
