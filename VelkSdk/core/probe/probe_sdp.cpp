/*
 * Screens session descriptions by plain text tests rather than a grammar, and writes them to the
 * debug log with the ICE password masked before a line reaches the logger.
 */
#include "core/probe/probe_sdp.h"

#include "core/peer/sdp_editor.h"
#include "core/probe/probe_log.h"
#include "core/probe/probe_session_delegate.h"

namespace velksdk::probe {

bool ParseSdpText(const std::string& sdp, std::string* problem) {
  if (sdp.rfind("v=", 0) != 0) {
    *problem = "missing v= line";
    return false;
  }
  // Searching with the newline lets only an m= at the start of a line count.
  if (sdp.find("\nm=") == std::string::npos) {
    *problem = "no media section";
    return false;
  }
  return true;
}

std::string MaskSecret(const std::string& secret) {
  // A secret of four characters or fewer shows nothing, while "abcdef" becomes "**cdef".
  if (secret.size() <= 4) return std::string(secret.size(), '*');
  return std::string(secret.size() - 4, '*') + secret.substr(secret.size() - 4);
}

void LogSdpLines(const std::string& sdp) {
  if (!ProbeLogEnabled().load()) return;
  static const std::string kPassword = "a=ice-pwd:";
  for (std::string line : SdpEditor::SplitLines(sdp)) {
    if (line.rfind(kPassword, 0) == 0) line = kPassword + MaskSecret(line.substr(kPassword.size()));
    if (!line.empty()) ProbeLog::d("  SDP> " + line);
  }
}

}  // namespace velksdk::probe
