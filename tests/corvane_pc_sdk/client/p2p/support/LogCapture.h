/*
 * Puts an in-memory logger in place of the default one while a LogCapture lives, then restores the
 * former logger, so nested captures must end in reverse order.
 */
#pragma once

#include "core/engine/Log.h"

#include <spdlog/sinks/ringbuffer_sink.h>

#include <memory>
#include <string>
#include <vector>

namespace corvane::test {

// Routes the library's log, at debug level, into memory for the test.
class LogCapture {
 public:
  // Holds the newest 20000 lines and drops older ones. Each is level, then text: "joined" logged
  // at info is kept as "info joined".
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(20000)) {
    auto logger = std::make_shared<spdlog::logger>("capture", sink_);
    logger->set_level(spdlog::level::debug);
    logger->set_pattern("%l %v");
    previous_ = defaultLoggerKeep().get();
    defaultLoggerKeep().reset(logger);
  }
  ~LogCapture() { defaultLoggerKeep().reset(previous_); }

  std::vector<std::string> lines() const { return sink_->last_formatted(); }
  bool contains(const std::string& text) const {
    for (const auto& line : lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace corvane::test
