/*
 * Keeps one process-wide copy of the log settings behind a mutex; setLogConfig() replaces it whole
 * and currentLogConfig() returns a snapshot.
 */
#include "bytertc/LogConfig.h"

#include <mutex>
#include <string>

namespace bytertc {
namespace {

struct Stored {
  std::mutex mutex;
  bool set = false;
  std::string path;
  int level = 3;
  int fileSize = 10;
  std::string prefix;
};

Stored& stored() {
  static Stored* state = new Stored();  // read by late callers, never destroyed
  return *state;
}

}  // namespace

int setLogConfig(const LogConfig& config) {
  // Checked before anything is stored: level 6 or file size 0 returns -1 and the earlier settings
  // stay.
  if (config.log_level < 0 || config.log_level > 5 || config.log_file_size < 1) return -1;
  Stored& state = stored();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.set = true;
  // The text is copied, with null stored as empty, so the caller may free its strings afterwards.
  state.path = config.log_path ? config.log_path : "";
  state.level = config.log_level;
  state.fileSize = config.log_file_size;
  state.prefix = config.log_filename_prefix ? config.log_filename_prefix : "";
  return 0;
}

LogConfigState currentLogConfig() {
  Stored& state = stored();
  std::lock_guard<std::mutex> lock(state.mutex);
  LogConfigState result;
  result.set = state.set;
  result.log_path = state.path;
  result.log_level = state.level;
  result.log_file_size = state.fileSize;
  result.log_filename_prefix = state.prefix;
  return result;
}

}  // namespace bytertc
