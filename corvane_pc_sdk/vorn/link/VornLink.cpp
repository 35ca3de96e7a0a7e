/*
 * Works out how long one connect round may run, remembers the addresses that rounds failed
 * through, and pulls candidate addresses out of SDP text. roundDeadline first settles whether the
 * offer has gone out, then leaves the arithmetic to connectDeadline. FailedVia is the one part
 * that keeps state between calls; the free functions depend on their arguments alone.
 */
#include "vorn/link/VornLink.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace corvane {
namespace vornlink {

// With start 1000, offer 1500, no answer yet and a 200 ms round trip, the step is max(3000, 600),
// so the deadline is min(4500, 11000) = 4500.
int64_t connectDeadline(const RoundMarks& marks, int64_t rttMs) {
  const int64_t latest = std::max({marks.start, marks.offer, marks.answer, marks.connected});
  if (marks.connected) return latest + std::max<int64_t>(15000, 6 * rttMs);
  int64_t step;
  if (marks.answer)
    step = rttMs <= 0 ? 10000 : std::max<int64_t>(6000, 4 * rttMs);
  else
    step = std::max<int64_t>(3000, 3 * rttMs);
  // The cap counts from the start, so late marks cannot stretch the round indefinitely. A
  // connected round has already returned above and is not capped.
  return std::min(latest + step, marks.start + std::max<int64_t>(10000, 8 * rttMs));
}

int64_t roundDeadline(RoundMarks marks, int64_t offerSentMs, int64_t nowMs, int64_t rttMs) {
  if (offerSentMs == 0)
    return nowMs - marks.start >= kUnsentOfferLimitMs ? nowMs : nowMs + kUnsentOfferRecheckMs;
  // Without moving the start, the cap in connectDeadline would still count the time spent creating
  // the offer. marks is a copy, so the caller's start stays as it was.
  if (offerSentMs - marks.start > std::max<int64_t>(3000, 3 * rttMs)) marks.start = offerSentMs;
  return connectDeadline(marks, rttMs);
}

void FailedVia::note(const std::string& address, int64_t nowMs) {
  if (address.empty()) return;
  // A repeated address is removed and appended again, which keeps the deque in order of latest
  // failure; both trimming loops drop from the front and rely on that.
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const auto& entry) { return entry.first == address; }),
                 entries_.end());
  entries_.emplace_back(address, nowMs);
  while (entries_.size() > kMaxEntries) entries_.pop_front();
}

std::string FailedVia::header(int64_t nowMs) {
  while (!entries_.empty() && nowMs - entries_.front().second > kKeepMs) entries_.pop_front();
  std::string out;
  for (const auto& [address, at] : entries_) {
    // The loop above stops at the first fresh entry, so a stale one behind it, possible if the
    // wall clock was set back, is skipped here.
    if (nowMs - at > kKeepMs) continue;
    if (!out.empty()) out += ",";
    out += address;
  }
  return out;
}

std::vector<std::string> candidateAddrs(const std::string& sdp) {
  std::vector<std::string> out;
  const std::string marker = "a=candidate:";
  for (size_t at = sdp.find(marker); at != std::string::npos && out.size() < 4; at = sdp.find(marker, at + 1)) {
    const size_t end = sdp.find('\n', at);
    const std::string line = sdp.substr(at, end == std::string::npos ? std::string::npos : end - at);
    char foundation[64], transport[16], address[64];
    unsigned component = 0;
    unsigned long long priority = 0;
    int port = 0;
    // The widths leave room for the terminating zero in each buffer. A line that yields fewer than
    // six fields is passed over.
    if (std::sscanf(line.c_str(), "a=candidate:%63s %u %15s %llu %63s %d", foundation, &component, transport,
                    &priority, address, &port) != 6)
      continue;
    std::string kind = transport;
    std::transform(kind.begin(), kind.end(), kind.begin(), [](unsigned char c) { return std::tolower(c); });
    if (kind != "udp") continue;
    const std::string formatted = formatAddr(address, port);
    if (!formatted.empty() && std::find(out.begin(), out.end(), formatted) == out.end()) out.push_back(formatted);
  }
  return out;
}

std::string formatAddr(const std::string& host, int port) {
  if (host.empty() || port < 1) return {};
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + std::to_string(port);
  return host + ":" + std::to_string(port);
}

}  // namespace vornlink
}  // namespace corvane
