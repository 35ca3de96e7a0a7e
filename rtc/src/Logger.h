/*
 * Passes messages with their severity straight to a callback on the caller's thread. Nothing is
 * stored or locked.
 */
#pragma once

#include <string>

#include "rtc/Configuration.h"

namespace rtc {

// The layer's log sink: the factory's callback, or nothing.
class Logger {
 public:
  explicit Logger(LogCallback callback) : callback_(std::move(callback)) {}
  void log(LogSeverity severity, const std::string& message) const {
    // With no callback set, messages are dropped, so callers can log without checking first.
    if (callback_) callback_(severity, message);
  }
  void info(const std::string& message) const { log(LogSeverity::kInfo, message); }
  void warning(const std::string& message) const { log(LogSeverity::kWarning, message); }
  void error(const std::string& message) const { log(LogSeverity::kError, message); }

 private:
  LogCallback callback_;
};

}  // namespace rtc
