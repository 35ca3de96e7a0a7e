// C entry points of the library's logging.
#include <memory>
#include <mutex>
#include <string>

#include "logger/c_log_callback_logger.h"
#include "logger/log_utils.h"
#include "velk/velk_log.h"

namespace {

// LogUtils keeps a weak reference only; this keeps the installed adapter alive.
struct InstalledCallback {
  // Held across both the swap of the adapter and the SetLogger call, so that two threads
  // installing callbacks cannot leave LogUtils watching one adapter while the other is the one
  // kept alive.
  std::mutex mutex;
  std::shared_ptr<velksdk::CLogCallbackLogger> logger;
};

InstalledCallback& Installed() {
  static InstalledCallback installed;
  return installed;
}

}  // namespace

extern "C" VELK_API void velk_set_log_callback(const VelkLogCallback* callback) {
  try {
    InstalledCallback& installed = Installed();
    std::lock_guard<std::mutex> lock(installed.mutex);
    if (callback && callback->callback) {
      installed.logger = std::make_shared<velksdk::CLogCallbackLogger>(*callback);
    } else {
      // A null pointer and a struct without a function both uninstall: the empty pointer then goes
      // to SetLogger.
      installed.logger.reset();
    }
    velksdk::LogUtils::SetLogger(installed.logger);
  } catch (...) {
  }
}

extern "C" VELK_API bool velk_set_log_level(int level) {
  const bool overridden = velksdk::LogUtils::SetLogLevel(level);
  // An out-of-range level such as 5 is reported as an error line, yet the call still returns
  // false, so false does not mean that the level was accepted.
  if (!overridden && (level < 0 || level > 4)) {
    velksdk::LogUtils::e("velk_set_log_level", "invalid level: " + std::to_string(level));
  }
  return overridden;
}

extern "C" VELK_API int velk_get_log_level(void) { return velksdk::LogUtils::GetLogLevel(); }
