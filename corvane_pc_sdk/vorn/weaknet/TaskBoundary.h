#pragma once

#include <exception>
#include <string>

#include <fmt/format.h>

#include "VornLog.h"

namespace corvane::weaknet {

// Runs one task body; an exception that escapes it is logged and ends only that
// task, so nothing leaves a task or timer callback. True when the body completed.
template <class F>
bool taskBoundary(const char* what, F&& body) noexcept {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    vornLog(spdlog::level::err, fmt::format("VORN weakNetwork {} failed: {}", what, e.what()));
  } catch (...) {
    vornLog(spdlog::level::err, fmt::format("VORN weakNetwork {} failed", what));
  }
  return false;
}

}  // namespace corvane::weaknet
