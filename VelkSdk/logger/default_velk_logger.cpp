/*
 * Writes log lines to the console and to a rotating file in a folder named after the process id.
 * Construction creates that folder, prunes those of ended runs, then builds one spdlog logger from
 * the sinks that could be opened. The level methods funnel into Write, which drops the line if no
 * logger could be built. Exceptions from spdlog are swallowed during sink setup and writing, so a
 * failed log line doesn't disturb the caller.
 */
#include "logger/default_velk_logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "logger/log_folder_pruner.h"
#include "utils/file_utils.h"

namespace velksdk {
namespace {

constexpr const char* kLoggerName = "default_velk_logger";
// %e is milliseconds, %5t the thread id padded to five places, and %^ to %$ bounds the coloured
// part, here the one-letter level %L.
constexpr const char* kPattern = "%Y-%m-%d %H:%M:%S.%e %5t %^%L%$ [VELK]%v";
// 300 * 1024 * 1024 bytes, or 300 MiB. spdlog keeps the current file besides kMaxFiles rotated
// ones, so one run can fill about 3300 MiB.
constexpr std::size_t kMaxFileSize = 314572800;
constexpr std::size_t kMaxFiles = 10;
// Folders of ended runs kept beside the live ones, so the last crash stays readable.
constexpr std::size_t kKeptEndedRuns = 3;

std::string ProcessLogDir() {
  char name[32];
  std::snprintf(name, sizeof(name), "pid_%d", static_cast<int>(::getpid()));
  return FileUtils::JoinPath(FileUtils::GetSdkDataDir("logs"), name);
}

// Log lines can hold session details: the files are for this user only.
spdlog::file_event_handlers PrivateFileHandlers() {
  spdlog::file_event_handlers handlers;
  handlers.before_open = [](const spdlog::filename_t& file) {
    // Creates the file with mode 0600 before spdlog opens it, so a new file doesn't first appear
    // with wider umask-based rights. Without O_TRUNC, existing lines survive.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  };
  handlers.after_open = [](const spdlog::filename_t&, std::FILE* stream) {
    // The mode given to open is ignored for a file that already exists; this narrows one left with
    // wider rights.
    if (stream) ::fchmod(::fileno(stream), 0600);
  };
  return handlers;
}

}  // namespace

std::string DefaultVelkLogger::LogFilePath() {
  return FileUtils::JoinPath(ProcessLogDir(), "velklogs.log");
}

DefaultVelkLogger::DefaultVelkLogger() {
  std::string logs = FileUtils::GetSdkDataDir("logs");
  std::string dir = ProcessLogDir();
  FileUtils::CreateDirectoryRecursive(dir, 0700);
  LogFolderPruner::PruneEndedRuns(logs, static_cast<int>(::getpid()), kKeptEndedRuns);

  std::vector<spdlog::sink_ptr> sinks;
  try {
    auto console = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(spdlog::color_mode::automatic);
    console->set_level(spdlog::level::trace);
    sinks.push_back(console);
  } catch (...) {
  }
  try {
    auto file = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        LogFilePath(), kMaxFileSize, kMaxFiles, false, PrivateFileHandlers());
    file->set_level(spdlog::level::trace);
    sinks.push_back(file);
  } catch (...) {
    // An unwritable data folder leaves the console; logging must not fail.
  }
  try {
    logger_ = std::make_shared<spdlog::logger>(kLoggerName, sinks.begin(), sinks.end());
    logger_->set_pattern(kPattern);
    logger_->set_level(spdlog::level::trace);
    // Warnings and errors are flushed at once. Lower levels wait for the periodic flush, which
    // reaches registered loggers only, hence the registration below.
    logger_->flush_on(spdlog::level::warn);
    spdlog::flush_every(std::chrono::seconds(3));
    if (!spdlog::get(kLoggerName)) spdlog::register_logger(logger_);
  } catch (...) {
  }
}

DefaultVelkLogger::~DefaultVelkLogger() {
  // The name may belong to another instance that registered first; only this logger's own entry is
  // dropped.
  if (logger_ && spdlog::get(kLoggerName) == logger_) spdlog::drop(kLoggerName);
  logger_.reset();
}

void DefaultVelkLogger::Write(int level, const char* tag, const char* message) {
  if (!logger_) return;
  try {
    // The levels 0 to 4 match spdlog's trace to error values. The message is an argument, not the
    // format, so braces in it are printed as they are.
    logger_->log(static_cast<spdlog::level::level_enum>(level), "{}   {}", tag ? tag : "",
                 message ? message : "");
  } catch (...) {
  }
}

void DefaultVelkLogger::t(const char* tag, const char* message) { Write(0, tag, message); }
void DefaultVelkLogger::d(const char* tag, const char* message) { Write(1, tag, message); }
void DefaultVelkLogger::i(const char* tag, const char* message) { Write(2, tag, message); }
void DefaultVelkLogger::w(const char* tag, const char* message) { Write(3, tag, message); }
void DefaultVelkLogger::e(const char* tag, const char* message) { Write(4, tag, message); }

}  // namespace velksdk
