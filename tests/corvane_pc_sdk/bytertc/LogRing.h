/*
 * Swaps the library's default logger for one that writes to memory, so a test can search what was
 * logged, and puts the old one back on destruction. Objects whose lives overlap must end in
 * reverse order of creation, or the wrong logger is restored.
 */
#pragma once

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/engine/Log.h"

namespace bytertc_test {

// Takes the library's log for the life of the object ("level text" lines).
class LogRing {
 public:
  LogRing() : before_(corvane::defaultLoggerKeep().get()) {
    // Holds the last 20000 messages; older ones fall out, so counts are exact only up to that
    // number.
    ring_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(20000);
    auto logger = std::make_shared<spdlog::logger>("bytertc_test", ring_);
    logger->set_pattern("%l %v");
    logger->set_level(spdlog::level::debug);
    corvane::defaultLoggerKeep().reset(logger);
  }
  ~LogRing() { corvane::defaultLoggerKeep().reset(before_); }

  std::vector<std::string> lines() const {
    auto all = ring_->last_formatted();
    for (auto& line : all)
      if (!line.empty() && line.back() == '\n') line.pop_back();
    return all;
  }
  std::vector<std::string> containing(const std::string& part) const {
    std::vector<std::string> found;
    for (auto& line : lines())
      if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
  }

 private:
  std::shared_ptr<spdlog::logger> before_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> ring_;
};

}  // namespace bytertc_test
