/*
 * Swaps spdlog's default logger for one that writes to an in-memory ring, seals it, and checks
 * that the corvane log helpers then write there, filtered by level and formatted.
 */
#include "core/engine/Log.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

namespace {

TEST(Log, SealSwitchesToTheCurrentDefaultLogger) {
  auto before = corvane::defaultLoggerKeep().get();
  ASSERT_TRUE(before);  // the library's built-in default until sealed

  auto ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
  auto logger = std::make_shared<spdlog::logger>("corvane_test", ring);
  logger->set_pattern("%l %v");
  logger->set_level(spdlog::level::info);
  spdlog::set_default_logger(logger);
  corvane::sealDefaultLogger();

  // Below the logger's info level, so four calls leave only three entries in the ring.
  corvane::debug("hidden {}", 1);
  corvane::info("shown {} {}", 2, "x");
  corvane::warn("careful");
  corvane::error("failed {}", 3);
  EXPECT_EQ(ring->last_formatted(), (std::vector<std::string>{"info shown 2 x\n", "warning careful\n",
                                                               "error failed 3\n"}));

  spdlog::set_default_logger(before);
  corvane::sealDefaultLogger();
  EXPECT_EQ(corvane::defaultLoggerKeep().get(), before);
}

}  // namespace
