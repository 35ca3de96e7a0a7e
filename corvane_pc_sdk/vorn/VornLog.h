#pragma once

#include <string_view>

#include <spdlog/common.h>

namespace corvane {

// The one place the Vorn code writes a log line; never throws.
void vornLog(spdlog::level::level_enum level, std::string_view line) noexcept;

}  // namespace corvane
