/*
 * Swaps the library's default logger for one that writes to an in-memory sink, and puts the former
 * logger back on destruction. Lines logged in between reach the sink, which keeps those holding
 * the marker, and a test reads them as a copy at any time. Nested instances must end in reverse
 * order, or a stale logger is restored.
 */
#pragma once

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/engine/Log.h"

namespace corvane::test {

// The library's log lines that hold a marker, kept in memory for the test
// (the rest is dropped: a minute of streaming logs a lot).
class MarkedLogLines {
 public:
  explicit MarkedLogLines(std::string marker) : sink_(std::make_shared<Sink>(std::move(marker))) {
    auto logger = std::make_shared<spdlog::logger>("marked", sink_);
    // Debug lines pass; trace lines are dropped before the sink sees them.
    logger->set_level(spdlog::level::debug);
    previous_ = defaultLoggerKeep().get();
    defaultLoggerKeep().reset(logger);
  }
  ~MarkedLogLines() { defaultLoggerKeep().reset(previous_); }
  MarkedLogLines(const MarkedLogLines&) = delete;
  MarkedLogLines& operator=(const MarkedLogLines&) = delete;

  std::vector<std::string> lines() const { return sink_->lines(); }

 private:
  class Sink : public spdlog::sinks::base_sink<std::mutex> {
   public:
    explicit Sink(std::string marker) : marker_(std::move(marker)) {}
    std::vector<std::string> lines() {
      // The base class holds this same mutex while it calls sink_it_, so a copy never meets a
      // half-made append.
      std::lock_guard<std::mutex> lock(this->mutex_);
      return lines_;
    }

   protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
      const std::string text(message.payload.data(), message.payload.size());
      if (text.find(marker_) != std::string::npos) lines_.push_back(text);
    }
    void flush_() override {}

   private:
    const std::string marker_;
    std::vector<std::string> lines_;
  };

  std::shared_ptr<Sink> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace corvane::test
