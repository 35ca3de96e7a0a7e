/*
 * Collects libcurl's informational lines during a transfer and turns them, with the handle's own
 * figures, into text about a failure. CurlDebugCallback feeds AddInfoLine, which keeps the latest
 * lines and the last peer tried; Diagnose uses that peer when libcurl has no primary address.
 */
#include "core/network/transfer_diagnostics.h"

namespace velksdk {

int TransferDiagnostics::CurlDebugCallback(CURL*, curl_infotype type, char* data, size_t size,
                                           void* self) {
  if (type != CURLINFO_TEXT || !self || !data) return 0;
  // An exception must not pass through libcurl's C frames, so a line that cannot be stored is
  // lost.
  try {
    static_cast<TransferDiagnostics*>(self)->AddInfoLine(std::string(data, size));
  } catch (...) {
  }
  return 0;
}

void TransferDiagnostics::AddInfoLine(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.empty()) return;
  static const std::string kTrying = "Trying ";
  size_t trying = line.find(kTrying);
  size_t dots = line.rfind("...");
  // From "Trying P..." the peer is "P"; the last test demands at least one character between the
  // two markers.
  if (trying != std::string::npos && dots != std::string::npos && dots > trying + kTrying.size()) {
    size_t start = trying + kTrying.size();
    last_tried_peer = line.substr(start, dots - start);
  }
  // At 16 lines the oldest goes before the new one is added.
  if (trace.size() >= kMaxTrace) trace.pop_front();
  trace.push_back(std::move(line));
}

std::string TransferDiagnostics::JoinedTrace() const {
  std::string joined;
  for (const auto& line : trace) {
    if (!joined.empty()) joined += " | ";
    joined += line;
  }
  return joined;
}

std::string TransferDiagnostics::Diagnose(CURL* curl, int timeoutMs) const {
  const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
  std::string text = "sslBackend=";
  text += version && version->ssl_version ? version->ssl_version : "unknown";

  char* ip = nullptr;
  long port = 0;
  curl_easy_getinfo(curl, CURLINFO_PRIMARY_IP, &ip);
  curl_easy_getinfo(curl, CURLINFO_PRIMARY_PORT, &port);
  text += ", peer=";
  if (ip && *ip) {
    text += std::string(ip) + ":" + std::to_string(port);
  } else {
    text += last_tried_peer.empty() ? "-" : last_tried_peer;
  }

  long osErrno = 0;
  curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
  text += ", osErrno=" + std::to_string(osErrno);
  text += ", limitMs=" + std::to_string(timeoutMs);

  // libcurl counts these times in microseconds from the start of the transfer, so each includes
  // the ones before: dns=20ms with tcpConnect=50ms means 30 ms for the connect.
  auto ms = [curl](CURLINFO info) {
    curl_off_t us = 0;
    curl_easy_getinfo(curl, info, &us);
    return std::to_string(us / 1000) + "ms";
  };
  text += ", dns=" + ms(CURLINFO_NAMELOOKUP_TIME_T);
  text += ", tcpConnect=" + ms(CURLINFO_CONNECT_TIME_T);
  text += ", tlsHandshake=" + ms(CURLINFO_APPCONNECT_TIME_T);
  text += ", total=" + ms(CURLINFO_TOTAL_TIME_T);
  if (error_buffer[0] != '\0') text += std::string(", curlDetail=\"") + error_buffer + "\"";
  return text;
}

}  // namespace velksdk
