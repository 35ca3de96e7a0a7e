#pragma once

#include <memory>

#include "rtc/Configuration.h"

namespace rtc {

class Logger;

// Routes GStreamer's debug log (from a threshold up) into a Logger while it
// exists. GStreamer calls log functions on any thread, so the logger's
// callback must be thread-safe (spdlog's are).
class GstLogBridge {
 public:
  GstLogBridge(std::shared_ptr<Logger> logger, int gstLevel);
  ~GstLogBridge();
  GstLogBridge(const GstLogBridge&) = delete;
  GstLogBridge& operator=(const GstLogBridge&) = delete;

  static LogSeverity severityOf(int gstLevel);

 private:
  static void forward(void* category, int level, const char* file, const char* function,
                      int line, void* object, void* message, void* self);
  std::shared_ptr<Logger> logger_;
  int level_;
  bool defaultRemoved_ = false;
};

}  // namespace rtc
