#pragma once

#include <string>

namespace corvane {

// The peer-to-peer signalling socket's base address, as the service gives
// it: a scheme the address names (ws:// or wss://) stays, a bare host:port is
// reached over ws://. The phone window, the grid tiles and event sync all
// open their rooms through this one rule.
std::string signallingBaseUrl(const std::string& address);

}  // namespace corvane
