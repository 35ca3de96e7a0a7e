/*
 * Passes the log lines of the WebRTC layer on to the library log, with a prefix that sets probe
 * traffic apart from session traffic. MinimumSeverity turns a library log level into a threshold,
 * and Callback applies such a threshold before it calls the sink. The shorter OnLogMessage
 * overloads fill in defaults and end in the three-argument one.
 */
#include "core/peer/webrtc_log_sink.h"

#include "logger/log_utils.h"
#include "rtc/TaskThread.h"

namespace velksdk {

void WebrtcLogSink::OnLogMessage(const std::string& message, rtc::LogSeverity severity,
                                 const std::string& tag) {
  const rtc::TaskThread* thread = rtc::TaskThread::current();
  // A line may come from a thread that is not a TaskThread; it then has no name and counts as
  // session traffic.
  const std::string name = thread ? thread->name() : std::string();
  const bool probe = name == "probe_signaling" || name == "probe_network" || name == "probe_worker";
  const std::string logTag = (probe ? "[_WebRTC][Probe]" : "[_WebRTC]") + tag;
  // Probe lines go to this one log call whatever their severity, so a failed probe does not appear
  // as an error.
  if (probe) {
    LogUtils::t(logTag, message);
  } else if (severity == rtc::LogSeverity::kError) {
    LogUtils::e(logTag, message);
  } else if (severity == rtc::LogSeverity::kWarning) {
    LogUtils::w(logTag, message);
  } else {
    LogUtils::t(logTag, message);
  }
}

void WebrtcLogSink::OnLogMessage(const std::string& message, rtc::LogSeverity severity) {
  OnLogMessage(message, severity, std::string());
}

void WebrtcLogSink::OnLogMessage(const std::string& message) {
  OnLogMessage(message, rtc::LogSeverity::kInfo, std::string());
}

bool WebrtcLogSink::MinimumSeverity(int libraryLevel, rtc::LogSeverity* severity) {
  switch (libraryLevel) {
    case 0: *severity = rtc::LogSeverity::kVerbose; return true;
    case 1: *severity = rtc::LogSeverity::kInfo; return true;
    // The output is left unset here, so callers must test the result before they read it.
    case 2: return false;  // the default level keeps the layer's lines out
    case 4: *severity = rtc::LogSeverity::kError; return true;
    default: *severity = rtc::LogSeverity::kWarning; return true;
  }
}

rtc::LogCallback WebrtcLogSink::Callback(std::shared_ptr<WebrtcLogSink> sink,
                                         rtc::LogSeverity minimum) {
  return [sink = std::move(sink), minimum](rtc::LogSeverity severity, const std::string& message) {
    // The numeric comparison relies on the severity enum rising from verbose to error.
    if (static_cast<int>(severity) >= static_cast<int>(minimum)) sink->OnLogMessage(message, severity);
  };
}

}  // namespace velksdk
