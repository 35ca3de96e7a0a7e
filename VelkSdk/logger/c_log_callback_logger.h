/*
 * Adapts a C function pointer to the VelkLogger interface: each level method adds its VelkLogLevel
 * and passes the line on through one shared forwarder.
 */
#pragma once

#include "logger/velk_logger.h"
#include "velk/velk_log.h"

namespace velksdk {

// Forwards the library's lines to the embedding program's C callback.
class CLogCallbackLogger : public VelkLogger {
 public:
  explicit CLogCallbackLogger(const VelkLogCallback& callback) : callback_(callback) {}

  void t(const char* tag, const char* message) override { Forward(VELK_LOG_LEVEL_TRACE, tag, message); }
  void d(const char* tag, const char* message) override { Forward(VELK_LOG_LEVEL_DEBUG, tag, message); }
  void i(const char* tag, const char* message) override { Forward(VELK_LOG_LEVEL_INFO, tag, message); }
  void w(const char* tag, const char* message) override { Forward(VELK_LOG_LEVEL_WARNING, tag, message); }
  void e(const char* tag, const char* message) override { Forward(VELK_LOG_LEVEL_ERROR, tag, message); }

 private:
  void Forward(VelkLogLevel level, const char* tag, const char* message) {
    // Without a function pointer the line is dropped, which makes such a logger silent.
    if (callback_.callback) callback_.callback(callback_.user_data, level, tag, message);
  }

  // Copied at construction and const, so several logging threads can read it without a lock;
  // user_data is still only a pointer into the embedding program.
  const VelkLogCallback callback_;
};

}  // namespace velksdk
