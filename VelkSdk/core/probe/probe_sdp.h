#pragma once

#include <string>

namespace velksdk::probe {

// Whether the text reads as a session description (a "v=" line first, at
// least one media section); the reason in *problem when it does not.
bool ParseSdpText(const std::string& sdp, std::string* problem);

// One debug line "  SDP> " + line per non-empty line, with the ICE password
// masked to its last 4 characters.
void LogSdpLines(const std::string& sdp);

// All but the last 4 characters as '*'.
std::string MaskSecret(const std::string& secret);

}  // namespace velksdk::probe
