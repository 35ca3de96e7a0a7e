#include "core/engine/Log.h"

namespace corvane {

LoggerKeep& LoggerKeep::instance() {
  static LoggerKeep* keep = new LoggerKeep();  // never destroyed
  return *keep;
}

LoggerKeep::LoggerKeep() : logger_(spdlog::default_logger()) {}

void sealDefaultLogger() {
  // default_logger() reads the registry under its lock.
  defaultLoggerKeep().reset(spdlog::default_logger());
}

}  // namespace corvane
