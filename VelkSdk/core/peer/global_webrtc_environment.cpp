/*
 * Keeps one reference-counted log bridge for the process behind a mutex; an Initialize call needs
 * one matching Cleanup call, or the bridge outlives its users or goes too early.
 */
#include "core/peer/global_webrtc_environment.h"

#include <memory>
#include <mutex>

#include "core/peer/webrtc_log_sink.h"
#include "logger/log_utils.h"

namespace velksdk {
namespace {

constexpr const char* kTag = "PeerConnectionFactory";

struct Environment {
  std::mutex mutex;
  std::shared_ptr<WebrtcLogSink> sink;
  rtc::LogCallback callback;
  int factories = 0;
};

Environment& TheEnvironment() {
  static Environment environment;
  return environment;
}

}  // namespace

void InitializeGlobalWebrtcEnvironment() {
  Environment& env = TheEnvironment();
  std::lock_guard<std::mutex> lock(env.mutex);
  if (env.factories == 0) {
    LogUtils::i(kTag, "Initializing global WebRTC environment");
    env.sink = std::make_shared<WebrtcLogSink>();
    rtc::LogSeverity minimum;
    // minimum starts uninitialized and is read only when MinimumSeverity returned true. A later
    // change of the log level has no effect until the count has gone back to 0.
    env.callback = WebrtcLogSink::MinimumSeverity(LogUtils::GetLogLevel(), &minimum)
                       ? WebrtcLogSink::Callback(env.sink, minimum)
                       : rtc::LogCallback();
    // GStreamer's DTLS sets its SSL library up by itself.
    LogUtils::d(kTag, "SSL initialized successfully");
  }
  ++env.factories;
}

void CleanupGlobalWebrtcEnvironment() {
  Environment& env = TheEnvironment();
  std::lock_guard<std::mutex> lock(env.mutex);
  // Ignores an unmatched cleanup; a count of -1 would make the next Initialize skip the set-up.
  if (env.factories <= 0) return;
  if (--env.factories == 0) {
    LogUtils::i(kTag, "Cleaning up global WebRTC environment");
    // Stacks still winding down keep their own copy of the callback.
    env.callback = nullptr;
    env.sink.reset();
  }
}

rtc::LogCallback GlobalWebrtcLogCallback() {
  Environment& env = TheEnvironment();
  std::lock_guard<std::mutex> lock(env.mutex);
  // The copy is made under the lock, so the caller can still use it after a cleanup has cleared
  // the original.
  return env.callback;
}

int GlobalWebrtcFactoryCount() {
  Environment& env = TheEnvironment();
  std::lock_guard<std::mutex> lock(env.mutex);
  return env.factories;
}

}  // namespace velksdk
