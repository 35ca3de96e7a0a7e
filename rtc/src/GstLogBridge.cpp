/*
 * Hooks a Logger into GStreamer's debug system for the lifetime of the bridge. The constructor
 * raises the threshold, registers forward() and takes out the default handler; the destructor
 * undoes both handler changes but leaves the threshold.
 */
#include "GstLogBridge.h"

#include <gst/gst.h>

#include <string>

#include "Logger.h"

namespace rtc {

GstLogBridge::GstLogBridge(std::shared_ptr<Logger> logger, int gstLevel)
    : logger_(std::move(logger)), level_(gstLevel) {
  // Only ever raised: with a threshold of 5 and gstLevel 3, GStreamer still emits levels 4 and 5,
  // and forward() drops them.
  if (gst_debug_get_default_threshold() < gstLevel)
    gst_debug_set_default_threshold(static_cast<GstDebugLevel>(gstLevel));
  gst_debug_add_log_function(reinterpret_cast<GstLogFunction>(&GstLogBridge::forward), this,
                             nullptr);
  // The library's logger takes GStreamer's lines instead of stderr.
  defaultRemoved_ = gst_debug_remove_log_function(gst_debug_log_default) > 0;
}

GstLogBridge::~GstLogBridge() {
  // The bridge's address, given as user data at registration, is the key that finds the handler
  // again.
  gst_debug_remove_log_function_by_data(this);
  if (defaultRemoved_) gst_debug_add_log_function(gst_debug_log_default, nullptr, nullptr);
}

// Lower numbers are graver in GStreamer, so what lies beyond INFO (debug, log, trace) becomes
// verbose.
LogSeverity GstLogBridge::severityOf(int gstLevel) {
  if (gstLevel <= GST_LEVEL_ERROR) return LogSeverity::kError;
  if (gstLevel == GST_LEVEL_WARNING || gstLevel == GST_LEVEL_FIXME) return LogSeverity::kWarning;
  if (gstLevel == GST_LEVEL_INFO) return LogSeverity::kInfo;
  return LogSeverity::kVerbose;
}

void GstLogBridge::forward(void* category, int level, const char* /*file*/,
                           const char* function, int line, void* /*object*/, void* message,
                           void* self) {
  auto* bridge = static_cast<GstLogBridge*>(self);
  if (level > bridge->level_ || level == GST_LEVEL_NONE) return;
  const char* text = gst_debug_message_get(static_cast<GstDebugMessage*>(message));
  std::string line_text = "gst ";
  line_text += gst_debug_category_get_name(static_cast<GstDebugCategory*>(category));
  line_text += " ";
  line_text += function ? function : "";
  line_text += ":" + std::to_string(line) + " ";
  line_text += text ? text : "";
  bridge->logger_->log(severityOf(level), line_text);
}

}  // namespace rtc
