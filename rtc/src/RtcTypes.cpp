/*
 * Turns the connection's enums into their text names through one bounds-checked table lookup, and
 * splits address lists into trimmed items.
 */
#include "rtc/Configuration.h"
#include "rtc/RtcTypes.h"

namespace rtc {
namespace {
// The array's length is deduced as N, so each table carries its own bound: with six names, 5 gives
// the last one, while 6 or -1 gives "unknown".
template <size_t N>
const char* nameOf(const char* const (&names)[N], int value) {
  return value >= 0 && static_cast<size_t>(value) < N ? names[value] : "unknown";
}
}  // namespace

const char* toString(SignalingState s) {
  // The names are indexed by the enum's numeric value, here and in the tables below, so their
  // order must follow the enumerators.
  static const char* const names[] = {"stable", "have-local-offer", "have-local-pranswer",
                                      "have-remote-offer", "have-remote-pranswer", "closed"};
  return nameOf(names, static_cast<int>(s));
}
const char* toString(IceConnectionState s) {
  static const char* const names[] = {"new", "checking", "connected", "completed",
                                      "failed", "disconnected", "closed"};
  return nameOf(names, static_cast<int>(s));
}
const char* toString(PeerConnectionState s) {
  static const char* const names[] = {"new", "connecting", "connected",
                                      "disconnected", "failed", "closed"};
  return nameOf(names, static_cast<int>(s));
}
const char* toString(IceGatheringState s) {
  static const char* const names[] = {"new", "gathering", "complete"};
  return nameOf(names, static_cast<int>(s));
}
const char* toString(DataChannelState s) {
  static const char* const names[] = {"connecting", "open", "closing", "closed"};
  return nameOf(names, static_cast<int>(s));
}
const char* toString(Direction d) {
  static const char* const names[] = {"sendrecv", "sendonly", "recvonly", "inactive", "stopped"};
  return nameOf(names, static_cast<int>(d));
}
const char* toString(SdpType t) {
  static const char* const names[] = {"offer", "pranswer", "answer", "rollback"};
  return nameOf(names, static_cast<int>(t));
}

// Commas and semicolons both separate, and blank items vanish: " a, ;b " gives "a" and "b".
std::vector<std::string> splitAddressList(const std::string& text) {
  std::vector<std::string> items;
  std::string item;
  auto flush = [&] {
    size_t begin = item.find_first_not_of(" \t");
    size_t end = item.find_last_not_of(" \t");
    // For "  ab " begin is 2 and end is 3, so two characters are kept.
    if (begin != std::string::npos) items.push_back(item.substr(begin, end - begin + 1));
    item.clear();
  };
  for (char c : text) {
    if (c == ',' || c == ';') flush();
    else item += c;
  }
  // The last item has no separator after it to flush it.
  flush();
  return items;
}

}  // namespace rtc
