/*
 * Passes the probe's messages to the SDK logger under one tag, reading the switch anew on each
 * debug, info and warning call, while errors bypass it.
 */
#include "core/probe/probe_log.h"

#include "core/probe/probe_session_delegate.h"
#include "logger/log_utils.h"

namespace velksdk::probe {
namespace {
constexpr const char* kTag = "Probe";
// Relaxed order is enough because the flag only decides whether a line is written.
bool On() { return ProbeLogEnabled().load(std::memory_order_relaxed); }
}  // namespace

void ProbeLog::d(const std::string& message) {
  if (On()) LogUtils::d(kTag, message);
}
void ProbeLog::i(const std::string& message) {
  if (On()) LogUtils::i(kTag, message);
}
void ProbeLog::w(const std::string& message) {
  if (On()) LogUtils::w(kTag, message);
}
void ProbeLog::e(const std::string& message) { LogUtils::e(kTag, message); }

}  // namespace velksdk::probe
