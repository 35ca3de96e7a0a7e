#pragma once

#include <spdlog/spdlog.h>

#include <memory>
#include <utility>

namespace corvane {

// Holds the logger every message of the library goes through. It starts as
// the logging library's default logger; sealDefaultLogger() swaps in whatever
// is the default then (the engine makes its rotating-file logger the default
// first). Never destroyed, so logging from late static destructors is safe.
class LoggerKeep {
 public:
  static LoggerKeep& instance();

  std::shared_ptr<spdlog::logger> get() const { return std::atomic_load(&logger_); }
  void reset(std::shared_ptr<spdlog::logger> logger) { std::atomic_store(&logger_, std::move(logger)); }

 private:
  LoggerKeep();
  std::shared_ptr<spdlog::logger> logger_;
};

inline LoggerKeep& defaultLoggerKeep() { return LoggerKeep::instance(); }

// Replaces the kept logger by the logging library's current default logger.
void sealDefaultLogger();

template <typename... Args>
void debug(spdlog::format_string_t<Args...> fmt, Args&&... args) {
  if (auto logger = defaultLoggerKeep().get()) logger->debug(fmt, std::forward<Args>(args)...);
}

template <typename... Args>
void info(spdlog::format_string_t<Args...> fmt, Args&&... args) {
  if (auto logger = defaultLoggerKeep().get()) logger->info(fmt, std::forward<Args>(args)...);
}

template <typename... Args>
void warn(spdlog::format_string_t<Args...> fmt, Args&&... args) {
  if (auto logger = defaultLoggerKeep().get()) logger->warn(fmt, std::forward<Args>(args)...);
}

template <typename... Args>
void error(spdlog::format_string_t<Args...> fmt, Args&&... args) {
  if (auto logger = defaultLoggerKeep().get()) logger->error(fmt, std::forward<Args>(args)...);
}

}  // namespace corvane
