#pragma once

#include <memory>
#include <string>

#include "logger/velk_logger.h"

namespace spdlog {
class logger;
}

namespace velksdk {

// The library's own logger: console plus a rotating file in a per-process
// folder under the SDK data directory.
class DefaultVelkLogger : public VelkLogger {
 public:
  DefaultVelkLogger();
  ~DefaultVelkLogger() override;

  void t(const char* tag, const char* message) override;
  void d(const char* tag, const char* message) override;
  void i(const char* tag, const char* message) override;
  void w(const char* tag, const char* message) override;
  void e(const char* tag, const char* message) override;

  // <SDK data dir>/logs/pid_<pid>/velklogs.log of this process.
  static std::string LogFilePath();

 private:
  void Write(int level, const char* tag, const char* message);

  std::shared_ptr<spdlog::logger> logger_;
};

}  // namespace velksdk
