#pragma once

#include <string>

#include "bytertc/Export.h"

namespace bytertc {

// Where and how verbosely the framework writes its own log. Null texts take
// the framework's defaults.
struct LogConfig {
  const char* log_path = nullptr;
  int log_level = 3;
  int log_file_size = 10;  // megabytes
  const char* log_filename_prefix = nullptr;
};

// Returns 0 on success, -1 for values out of range (level 0..5, size >= 1).
BYTERTC_API int setLogConfig(const LogConfig& config);

// The configuration last accepted (copies of the texts; empty for none).
struct LogConfigState {
  bool set = false;
  std::string log_path;
  int log_level = 3;
  int log_file_size = 10;
  std::string log_filename_prefix;
};
BYTERTC_API LogConfigState currentLogConfig();

}  // namespace bytertc
