#pragma once

#include <memory>
#include <string>

#include "rtc/Configuration.h"

namespace velksdk {

// Routes the WebRTC layer's own lines into the library log under "[_WebRTC]".
class WebrtcLogSink {
 public:
  virtual ~WebrtcLogSink() = default;
  virtual void OnLogMessage(const std::string& message, rtc::LogSeverity severity,
                            const std::string& tag);
  virtual void OnLogMessage(const std::string& message, rtc::LogSeverity severity);
  virtual void OnLogMessage(const std::string& message);

  // The layer's severity forwarded at a library log level; empty: nothing.
  static bool MinimumSeverity(int libraryLevel, rtc::LogSeverity* severity);
  // A log callback for the layer that forwards from `minimum` up; it keeps the sink alive.
  static rtc::LogCallback Callback(std::shared_ptr<WebrtcLogSink> sink, rtc::LogSeverity minimum);
};

}  // namespace velksdk
