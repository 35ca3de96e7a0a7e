/*
 * Records the library's log lines in memory so that tests can search them. Install redirects the
 * data folder, sets the level and hands the logger to LogUtils; the five overrides then pass their
 * lines to Add with levels 0 to 4. Lines can come from any thread, so `lines_` is touched only
 * under `mutex_`.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "logger/log_utils.h"
#include "logger/velk_logger.h"

namespace velksdk::test {

struct LoggedLine {
  int level;
  std::string tag;
  std::string message;
};

// Keeps the library's default logger (created on first use) out of the real
// home folder.
inline void UseScratchDataHome() {
  // The static initializer runs once per process, so later calls keep the first folder.
  static const bool done = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "velk-test-data-XXXXXX").string();
    if (::mkdtemp(dir.data())) ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    return true;
  }();
  (void)done;
}

// Collects the library's log lines; installed for the lifetime of the object.
class CapturingLogger : public VelkLogger {
 public:
  static std::shared_ptr<CapturingLogger> Install(int level = 0) {
    // Must come before SetLogger, which can create the default logger and its file.
    UseScratchDataHome();
    auto logger = std::make_shared<CapturingLogger>();
    LogUtils::SetLogLevel(level);
    LogUtils::SetLogger(logger);
    // LogUtils does not keep the logger alive: the caller must hold this pointer for as long as it
    // wants lines.
    return logger;
  }

  void t(const char* tag, const char* message) override { Add(0, tag, message); }
  void d(const char* tag, const char* message) override { Add(1, tag, message); }
  void i(const char* tag, const char* message) override { Add(2, tag, message); }
  void w(const char* tag, const char* message) override { Add(3, tag, message); }
  void e(const char* tag, const char* message) override { Add(4, tag, message); }

  std::vector<LoggedLine> Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

  // Lines whose message contains `text`.
  std::vector<LoggedLine> Matching(const std::string& text) const {
    std::vector<LoggedLine> found;
    // Works on the copy that Lines() returns. Holding `mutex_` here would deadlock, as Lines()
    // locks it too.
    for (const auto& line : Lines()) {
      if (line.message.find(text) != std::string::npos) found.push_back(line);
    }
    return found;
  }

  bool AnyContains(const std::string& text) const { return !Matching(text).empty(); }

  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

 private:
  void Add(int level, const char* tag, const char* message) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A std::string must not be built from a null pointer, so null becomes "".
    lines_.push_back({level, tag ? tag : "", message ? message : ""});
  }

  mutable std::mutex mutex_;
  std::vector<LoggedLine> lines_;
};

}  // namespace velksdk::test
