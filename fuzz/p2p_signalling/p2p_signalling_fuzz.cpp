// A frame of the peer-to-peer signalling room and every nested text in it: the
// join lists, "specifiedMsg" with its description or candidate value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "client/p2p/SignallingMessages.h"
#include "rtc/RtcTypes.h"

namespace {

void readValue(const std::string& value) {
  std::string sdp;
  corvane::p2p::readDescription(value, sdp);
  rtc::IceCandidate candidate;
  corvane::p2p::readRemoteCandidate(value, candidate);
}

void readData(const std::string& data) {
  std::string user;
  corvane::p2p::lastJoinedUser(data, user);
  corvane::p2p::otherJoinedUser(data, user);
  corvane::p2p::SpecifiedMessage message;
  if (corvane::p2p::parseSpecifiedMessage(data, message)) readValue(message.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  corvane::p2p::ServerFrame frame;
  if (corvane::p2p::parseServerFrame(text, frame)) readData(frame.data);
  // The nested readers also take the outside text straight, as a mutation of their own input.
  readData(text);
  readValue(text);
  return 0;
}
