/*
 * Frames text for a byte stream as a decimal byte count, a newline and the bytes: "hello" travels
 * as 5, a newline, hello, so the reader knows where a message ends.
 */
#pragma once

#include <unistd.h>

#include <optional>
#include <string>

namespace rtc::bench {

// Length-prefixed messages over a socket between the bench and its sender child.
inline bool sendMessage(int fd, const std::string& text) {
  std::string framed = std::to_string(text.size()) + "\n" + text;
  size_t done = 0;
  while (done < framed.size()) {
    ssize_t n = ::write(fd, framed.data() + done, framed.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

inline std::optional<std::string> readMessage(int fd) {
  std::string length;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') length += c;
  // A stream that closes early leaves the last digit in c, so a length cut short is refused here.
  if (c != '\n' || length.empty()) return std::nullopt;
  std::string text(std::stoul(length), '\0');
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n <= 0) return std::nullopt;
    done += static_cast<size_t>(n);
  }
  return text;
}

}  // namespace rtc::bench
