/*
 * Gathers one response through two static libcurl callbacks, which turn the userdata pointer back
 * into the object and pass the bytes on to its methods. When a piece of the body is refused, the
 * body callback returns 0 and libcurl ends the transfer. Header lines are filtered and stored
 * under lower-case names, and each new status line drops what came before it, so the headers of
 * the last response remain.
 */
#include "core/http/ResponseCapture.h"

#include <chrono>
#include <limits>

namespace corvane {
namespace {

std::string_view trim(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

bool ResponseCapture::appendBody(const char* data, size_t length) {
  if (maxBodySize_ > 0) {
    // Keeps the sum in the next check from wrapping round.
    if (length > std::numeric_limits<size_t>::max() - body_.size()) return false;
    // A piece is taken whole or not at all: with a limit of 100 and 90 bytes stored, 20 more are
    // refused and 90 remain.
    if (body_.size() + length > maxBodySize_) return false;
  }
  body_.append(data, length);
  return true;
}

void ResponseCapture::headerLine(std::string_view line, int64_t nowNs) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.compare(0, 5, "HTTP/") == 0) {  // a new status line, as after 100 Continue
    headers_.clear();
    headersCompleteNs_ = 0;
    return;
  }
  if (line.empty()) {
    // A later empty line, as after trailers, does not move the time stamp.
    if (headersCompleteNs_ == 0) headersCompleteNs_ = nowNs;
    return;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  std::string name(line.substr(0, colon));
  for (auto& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (!HttpHeaders::isCaptured(name)) return;
  headers_.emplace(std::move(name), std::string(trim(line.substr(colon + 1))));  // the first value stays
}

size_t ResponseCapture::onBody(char* data, size_t size, size_t count, void* userdata) {
  if (count != 0 && size > std::numeric_limits<size_t>::max() / count) return 0;
  const size_t length = size * count;
  return static_cast<ResponseCapture*>(userdata)->appendBody(data, length) ? length : 0;
}

size_t ResponseCapture::onHeader(char* data, size_t size, size_t count, void* userdata) {
  const size_t length = size * count;
  static_cast<ResponseCapture*>(userdata)->headerLine(std::string_view(data, length), steadyNs());
  return length;
}

}  // namespace corvane
