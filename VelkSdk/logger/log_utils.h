#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "logger/velk_logger.h"
#include "rtc/Configuration.h"

namespace velksdk {

// The library's logging facade: one call per line, from any thread. Lines below
// the effective level are dropped before anything is formatted or copied.
// Levels: 0 trace, 1 debug, 2 info, 3 warning, 4 error.
class LogUtils {
 public:
  using Operation = void (VelkLogger::*)(const char* tag, const char* message);

  static void t(const char* tag, const char* message);
  static void d(const char* tag, const char* message);
  static void i(const char* tag, const char* message);
  static void w(const char* tag, const char* message);
  static void e(const char* tag, const char* message);
  static void t(const std::string& tag, const std::string& message);
  static void d(const std::string& tag, const std::string& message);
  static void i(const std::string& tag, const std::string& message);
  static void w(const std::string& tag, const std::string& message);
  static void e(const std::string& tag, const std::string& message);

  // Where a task thread of the WebRTC layer reports what escaped its tasks.
  static rtc::LogCallback TaskThreadLog(const std::string& tag);

  static void LogMessage(int level, const char* tag, const char* message, Operation operation);

  // Keeps only a weak reference: the caller keeps the logger alive. An empty
  // pointer leaves no logger (lines are dropped unless VELK_LOG_LEVEL is set).
  static void SetLogger(const std::shared_ptr<VelkLogger>& logger);
  // Returns true when VELK_LOG_LEVEL overrides (the call then has no effect).
  static bool SetLogLevel(int level);
  static int GetLogLevel();
  static bool IsEnvLogLevelSet();

  static const std::shared_ptr<VelkLogger>& GetDefaultLoggerInstance();
  static std::weak_ptr<VelkLogger> GetLoggerInstance();
  static std::atomic<int>& GetLogLevelInstance();

 private:
  // Effective level; `useDefault` tells whether the environment selects the
  // default logger.
  static int EffectiveLevel(bool* useDefault);
};

}  // namespace velksdk
