/*
 * Filters log lines by level and hands them to the logger in force. The level methods lead to
 * LogMessage, which asks EffectiveLevel for the threshold and then picks the default logger, when
 * the environment variable is present, or else the one installed by SetLogger. The installed
 * logger is held weakly behind a mutex, while the level is a separate atomic, so a filtered line
 * takes no slot lock.
 */
#include "logger/log_utils.h"

#include <cstdlib>
#include <mutex>

#include "logger/default_velk_logger.h"

namespace velksdk {
namespace {

constexpr const char* kEnvName = "VELK_LOG_LEVEL";
constexpr int kUnset = -1;
constexpr int kDefaultLevel = 2;

// The installed logger. The lock guards only the weak reference; a line being
// delivered holds its own strong reference outside of it.
struct LoggerSlot {
  std::mutex mutex;
  bool initialised = false;
  std::weak_ptr<VelkLogger> logger;
};

LoggerSlot& Slot() {
  static LoggerSlot slot;
  return slot;
}

// Initialises the slot to the default logger on first use.
LoggerSlot& InitialisedSlot() {
  // The default logger is built before the lock is taken, so its folder and file work isn't done
  // under the mutex. The lock ends on return because callers take the same non-recursive mutex
  // again.
  const auto& fallback = LogUtils::GetDefaultLoggerInstance();
  LoggerSlot& slot = Slot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  if (!slot.initialised) {
    slot.logger = fallback;
    slot.initialised = true;
  }
  return slot;
}

}  // namespace

bool LogUtils::IsEnvLogLevelSet() {
  // Presence is looked up once per process; later changes to the environment don't alter the
  // answer.
  static const bool present = std::getenv(kEnvName) != nullptr;
  return present;
}

std::atomic<int>& LogUtils::GetLogLevelInstance() {
  static std::atomic<int> level{kUnset};
  return level;
}

const std::shared_ptr<VelkLogger>& LogUtils::GetDefaultLoggerInstance() {
  static const std::shared_ptr<VelkLogger> logger = std::make_shared<DefaultVelkLogger>();
  return logger;
}

std::weak_ptr<VelkLogger> LogUtils::GetLoggerInstance() {
  LoggerSlot& slot = InitialisedSlot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  return slot.logger;
}

int LogUtils::EffectiveLevel(bool* useDefault) {
  *useDefault = false;
  if (IsEnvLogLevelSet()) {
    *useDefault = true;
    if (const char* text = std::getenv(kEnvName)) {
      int value = std::atoi(text);
      // The unsigned cast rejects negatives along with values above 4. For "7" the API level
      // applies instead, yet useDefault stays true; text without a number reads as 0, the trace
      // level.
      if (static_cast<unsigned>(value) <= 4u) return value;
    }
  }
  std::atomic<int>& api = GetLogLevelInstance();
  int level = api.load(std::memory_order_relaxed);
  if (level == kUnset) {
    int expected = kUnset;
    // Stores the default only if the level is still unset, so a concurrent SetLogLevel isn't
    // overwritten; the reload returns whichever value won.
    api.compare_exchange_strong(expected, kDefaultLevel);
    level = api.load(std::memory_order_relaxed);
  }
  return level;
}

void LogUtils::LogMessage(int level, const char* tag, const char* message, Operation operation) {
  bool useDefault = false;
  int effective = EffectiveLevel(&useDefault);
  if (level < effective || !operation) return;
  std::shared_ptr<VelkLogger> logger;
  if (useDefault) {
    logger = GetDefaultLoggerInstance();
  } else {
    // The lock is held only to turn the weak reference into a strong one. Delivery comes after it,
    // so a logger that itself logs or calls SetLogger doesn't deadlock on this mutex.
    LoggerSlot& slot = InitialisedSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    logger = slot.logger.lock();
  }
  // Empty when null was installed or the owner has let go of its logger; the line is then dropped.
  if (!logger) return;
  try {
    ((*logger).*operation)(tag, message);
  } catch (...) {
    // A logger's failure must not reach the line's caller.
  }
}

void LogUtils::SetLogger(const std::shared_ptr<VelkLogger>& logger) {
  // Initialising the slot first keeps a later first use from putting the default back. Only a weak
  // reference is stored below, so the caller must hold the logger for as long as it should receive
  // lines.
  LoggerSlot& slot = InitialisedSlot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  slot.logger = logger;
}

bool LogUtils::SetLogLevel(int level) {
  if (IsEnvLogLevelSet()) return true;
  // An out-of-range level is ignored, and the call still returns false.
  if (level >= 0 && level <= 4) GetLogLevelInstance().store(level, std::memory_order_relaxed);
  return false;
}

int LogUtils::GetLogLevel() {
  bool useDefault = false;
  return EffectiveLevel(&useDefault);
}

void LogUtils::t(const char* tag, const char* message) { LogMessage(0, tag, message, &VelkLogger::t); }
void LogUtils::d(const char* tag, const char* message) { LogMessage(1, tag, message, &VelkLogger::d); }
void LogUtils::i(const char* tag, const char* message) { LogMessage(2, tag, message, &VelkLogger::i); }
void LogUtils::w(const char* tag, const char* message) { LogMessage(3, tag, message, &VelkLogger::w); }
void LogUtils::e(const char* tag, const char* message) { LogMessage(4, tag, message, &VelkLogger::e); }

// The string forms pass C strings on, so text after an embedded zero byte is lost.
void LogUtils::t(const std::string& tag, const std::string& message) { t(tag.c_str(), message.c_str()); }
void LogUtils::d(const std::string& tag, const std::string& message) { d(tag.c_str(), message.c_str()); }
void LogUtils::i(const std::string& tag, const std::string& message) { i(tag.c_str(), message.c_str()); }
void LogUtils::w(const std::string& tag, const std::string& message) { w(tag.c_str(), message.c_str()); }
void LogUtils::e(const std::string& tag, const std::string& message) { e(tag.c_str(), message.c_str()); }

rtc::LogCallback LogUtils::TaskThreadLog(const std::string& tag) {
  // The tag is captured by value, since the callback can outlive the argument. kVerbose becomes
  // debug, so no line from here is logged as trace.
  return [tag](rtc::LogSeverity severity, const std::string& message) {
    switch (severity) {
      case rtc::LogSeverity::kVerbose: d(tag, message); break;
      case rtc::LogSeverity::kInfo: i(tag, message); break;
      case rtc::LogSeverity::kWarning: w(tag, message); break;
      case rtc::LogSeverity::kError: e(tag, message); break;
    }
  };
}

}  // namespace velksdk
