/*
 * Turns session callbacks into lines of text that a test can list, count or wait for. Every
 * callback formats its arguments and passes the line to note(), which appends it under the mutex
 * and wakes the waiting threads. The waits search the whole list, so a call that came before the
 * wait began also satisfies it; use clear() first when only a new call should count.
 */
#pragma once

#include "corvane/SessionObserver.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::test {

// A session observer that writes every call as one line ("onWSStatus open",
// "onScreenChange 720 1280 0"), for tests; safe from any thread.
class RecordingObserver : public SessionObserver {
 public:
  // The name and a space are written even when status is empty, so an exact match then needs the
  // trailing space.
  void onWSStatus(const std::string& status) override { note("onWSStatus " + status); }
  void onConnected() override { note("onConnected"); }
  void onDisconnected() override { note("onDisconnected"); }
  void onClose() override { note("onClose"); }
  void onScreenChange(int width, int height, int rotation) override {
    note("onScreenChange " + std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(rotation));
  }
  void onClipboardMessage(const std::string& text) override { note("onClipboardMessage " + text); }
  void onFirstVideoFrame() override { note("onFirstVideoFrame"); }
  void onNetworkQuality(const std::string& stats) override { note("onNetworkQuality " + stats); }
  void onIdleTimeout() override { note("onIdleTimeout"); }
  void onError(int code, const std::string& msg) override { note("onError " + std::to_string(code) + " " + msg); }
  // Only the code and message are written; the last two arguments are left out, so lines from
  // different attempts can be equal.
  void onErrorForAttempt(int code, const std::string& msg, const std::string&, int) override {
    note("onErrorForAttempt " + std::to_string(code) + " " + msg);
  }
  void onRoomError(int code) override { note("onRoomError " + std::to_string(code)); }
  // Flags are written as 1 or 0, front before open: a front camera that is closed gives
  // "onCameraChanged 1 0".
  void onCameraChanged(bool isFront, bool isOpen) override {
    note(std::string("onCameraChanged ") + (isFront ? "1" : "0") + " " + (isOpen ? "1" : "0"));
  }
  void onMicrophoneChanged(bool isOpen) override { note(std::string("onMicrophoneChanged ") + (isOpen ? "1" : "0")); }
  void onInjectVideoStreamResult(const std::string& action, bool result, int code, const std::string& msg) override {
    note("onInjectVideoStreamResult " + action + " " + (result ? "1" : "0") + " " + std::to_string(code) + " " + msg);
  }
  void onInjectVideoStats(const std::string& path) override { note("onInjectVideoStats " + path); }
  void onVideoCaptureResult(int code, const std::string& msg) override {
    note("onVideoCaptureResult " + std::to_string(code) + " " + msg);
  }
  void onAudioCaptureResult(int code, const std::string& msg) override {
    note("onAudioCaptureResult " + std::to_string(code) + " " + msg);
  }
  void onImeInputState(bool isOpen, int option) override {
    note(std::string("onImeInputState ") + (isOpen ? "1" : "0") + " " + std::to_string(option));
  }
  void onTokenWillExpire() override { note("onTokenWillExpire"); }
  void onAdbCommandResult(const std::string& result) override { note("onAdbCommandResult " + result); }

  // Returns a copy made under the lock, so the caller can walk it while callbacks go on adding
  // lines.
  std::vector<std::string> calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // Counts whole lines that are equal, arguments included: "onRoomError" does not count
  // "onRoomError 5".
  size_t count(const std::string& call) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(std::count(calls_.begin(), calls_.end(), call));
  }
  // Needs the complete line, as count() does. Returns at once if it is already there, and false
  // when the limit passes without it.
  bool waitFor(const std::string& call, std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit,
                             [&] { return std::find(calls_.begin(), calls_.end(), call) != calls_.end(); });
  }
  // The first call that begins with prefix ("" on time-out).
  std::string waitForPrefix(const std::string& prefix, std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    std::unique_lock<std::mutex> lock(mutex_);
    std::string found;
    changed_.wait_for(lock, limit, [&] {
      // Goes from the oldest line, so the earliest match is returned. The prefix "onError" also
      // matches "onErrorForAttempt 7 x"; end it with a space to get onError alone.
      for (const auto& call : calls_)
        if (call.rfind(prefix, 0) == 0) {
          found = call;
          return true;
        }
      return false;
    });
    return found;
  }
  // Lines recorded so far are gone for later waits and counts too, so clear before the action
  // whose calls are to be awaited, not after it.
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }

 private:
  void note(std::string call) {
    {
      // The lock ends before the notification, so a woken thread does not run straight into a
      // mutex still held here.
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back(std::move(call));
    }
    changed_.notify_all();
  }
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> calls_;
};

}  // namespace corvane::test
