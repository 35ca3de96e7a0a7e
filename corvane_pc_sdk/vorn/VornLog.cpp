#include "VornLog.h"

#include <spdlog/spdlog.h>

namespace corvane {

void vornLog(spdlog::level::level_enum level, std::string_view line) noexcept {
  try {
    spdlog::log(level, "{}", line);
  } catch (...) {
    // Logging must never take the caller down.
  }
}

}  // namespace corvane
